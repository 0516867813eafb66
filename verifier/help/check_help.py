#!/usr/bin/env python3
"""Checks the help book in this folder for broken pieces.

- every page that qlver.hhp lists exists, and every .html file here is listed;
- every entry of the contents (qlver.hhc) and the index (qlver.hhk) names a
  listed page, and an anchor that the page defines;
- every link between pages and every picture a page shows resolves;
- every page (and anchor) that ../help_contexts.h maps a context number to
  exists, and no context number is mapped twice;
- the pages are plain ASCII (the book is read as ISO 8859-1).

Prints each problem and exits with status 1 when there is one, 0 otherwise.
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = "qlver.hhp"

problems = []


def read(name):
    with open(os.path.join(HERE, name), "rb") as f:
        data = f.read()
    try:
        return data.decode("ascii")
    except UnicodeDecodeError:
        problems.append("%s: not plain ASCII" % name)
        return data.decode("latin-1")


def project_pages():
    section, pages, options = None, [], {}
    for line in read(PROJECT).splitlines():
        line = line.strip()
        if not line:
            continue
        if line.startswith("["):
            section = line
        elif section == "[FILES]":
            pages.append(line)
        elif section == "[OPTIONS]" and "=" in line:
            k, v = line.split("=", 1)
            options[k.strip()] = v.strip()
    return pages, options


def anchors_of(text):
    return set(re.findall(r'<a\s+name="([^"]+)"', text, re.I))


def main():
    pages, options = project_pages()
    texts = {}
    for p in pages:
        if not os.path.exists(os.path.join(HERE, p)):
            problems.append("%s: listed in %s but missing" % (p, PROJECT))
        else:
            texts[p] = read(p)
    for name in sorted(os.listdir(HERE)):
        if name.endswith(".html") and name not in pages:
            problems.append("%s: not listed in %s" % (name, PROJECT))
    anchors = {p: anchors_of(t) for p, t in texts.items()}

    def resolve(where, target):
        page, _, anchor = target.partition("#")
        if page not in texts:
            problems.append("%s: %s names a page that is not in the book" % (where, target))
        elif anchor and anchor not in anchors[page]:
            problems.append("%s: %s names a missing anchor" % (where, target))

    for key in ("Contents file", "Index file", "Default topic"):
        if key not in options:
            problems.append("%s: no '%s' option" % (PROJECT, key))
    if options.get("Default topic") and options["Default topic"] not in texts:
        problems.append("%s: default topic %s is not a listed page" % (PROJECT, options["Default topic"]))
    for key in ("Contents file", "Index file"):
        name = options.get(key)
        if not name:
            continue
        if not os.path.exists(os.path.join(HERE, name)):
            problems.append("%s: %s is missing" % (PROJECT, name))
            continue
        entries = re.findall(r'<param\s+name="Local"\s+value="([^"]+)"', read(name), re.I)
        if not entries:
            problems.append("%s: has no entries" % name)
        for target in entries:
            resolve(name, target)

    for p, t in texts.items():
        for target in re.findall(r'<a\s+href="([^"]+)"', t, re.I):
            if not re.match(r"^[a-z]+:", target):
                resolve(p, target if not target.startswith("#") else p + target)
        for src in re.findall(r'<img\s+src="([^"]+)"', t, re.I):
            if not os.path.exists(os.path.normpath(os.path.join(HERE, src))):
                problems.append("%s: picture %s is missing" % (p, src))
        if not re.search(r"<title>[^<]+</title>", t, re.I):
            problems.append("%s: no title" % p)

    header = os.path.join(HERE, os.pardir, "help_contexts.h")
    with open(header, encoding="ascii") as f:
        table = re.findall(r'\{\s*(0x[0-9A-Fa-f]+)\s*,\s*"([^"]+)"\s*\}', f.read())
    if not table:
        problems.append("help_contexts.h: no context numbers found")
    seen = set()
    for number, target in table:
        if int(number, 16) in seen:
            problems.append("help_contexts.h: %s is mapped twice" % number)
        seen.add(int(number, 16))
        resolve("help_contexts.h " + number, target)

    for p in problems:
        print(p)
    print("%d pages, %d context numbers, %d problems" % (len(texts), len(table), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
