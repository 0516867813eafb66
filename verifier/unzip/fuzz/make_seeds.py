#!/usr/bin/env python3
"""Seeds for unzip_fuzz: small ZIP archives, plain and hostile.

Usage: make_seeds.py FOLDER

The target folder of the fuzz run holds the user's links "pre" and "rel" (to
a folder outside), "vfile" (to a file outside), "docs/up" (to the outside
folder, relative) and a newer file "docs/readme.txt"; several seeds aim at
them.
"""
import io
import os
import sys
import zipfile


def link(z, name, to):
    zi = zipfile.ZipInfo(name, (2009, 2, 13, 23, 31, 30))
    zi.create_system = 3
    zi.external_attr = 0o120777 << 16
    z.writestr(zi, to)


def file(z, name, data, mode=0o644, method=zipfile.ZIP_DEFLATED):
    zi = zipfile.ZipInfo(name, (2009, 2, 13, 23, 31, 30))
    zi.create_system = 3
    zi.external_attr = (0o100000 | mode) << 16
    zi.compress_type = method
    z.writestr(zi, data)


def folder(z, name):
    zi = zipfile.ZipInfo(name, (2009, 2, 13, 23, 31, 30))
    zi.create_system = 3
    zi.external_attr = (0o040755 << 16) | 0x10
    z.writestr(zi, b"")


def archive(build):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        build(z)
    return buf.getvalue()


SEEDS = {
    "plain": lambda z: (folder(z, "docs/"), file(z, "docs/readme.txt", b"read me\r\n"),
                        file(z, "docs/sub/deep.txt", b"deep\n"), file(z, "data.bin", b"line\n" * 200),
                        file(z, "stored.txt", b"stored", method=zipfile.ZIP_STORED)),
    "names": lambda z: (file(z, "../x", b"x"), file(z, "/abs", b"x"), file(z, "a/../../x", b"x"),
                        file(z, "..\\x", b"x"), file(z, "C:/x", b"x"), file(z, "ctl\x01\x1b[2J\r\n.txt", b"x"),
                        file(z, "tab\tand\x7f\xc2\x85.txt", b"x"), file(z, "./", b""), file(z, "ok.txt", b"ok")),
    "link-out-then-file": lambda z: (link(z, "esc", "../outside"), file(z, "esc/evil.txt", b"x"),
                                     link(z, "abs", "/tmp"), file(z, "abs/evil.txt", b"x")),
    "through-user-links": lambda z: (file(z, "pre/evil.txt", b"x"), file(z, "rel/evil.txt", b"x"),
                                     file(z, "vfile", b"replaced the link"), file(z, "docs/up/evil.txt", b"x"),
                                     link(z, "via", "pre"), file(z, "via/evil.txt", b"x"),
                                     link(z, "viafile", "vfile")),
    "link-chain": lambda z: (folder(z, "d1/"), link(z, "d1/upl", ".."), link(z, "esc", "d1/upl/.."),
                             file(z, "esc/evil.txt", b"x"), link(z, "later", "d1/none/../.."),
                             link(z, "inner", "docs"), file(z, "inner/through.txt", b"t"),
                             link(z, "docs/latest", "readme.txt")),
    "link-made-later": lambda z: (link(z, "l1", "l2/.."), folder(z, "d/"), link(z, "l2", "d/back"),
                                  link(z, "d/back", ".."), file(z, "l1/x", b"x")),
    "modes": lambda z: (file(z, "suid", b"#!/bin/sh\n", mode=0o4755), file(z, "sticky", b"x", mode=0o1777),
                        file(z, "none", b"x", mode=0)),
    "overwrite": lambda z: (file(z, "docs/readme.txt", b"from the archive"), file(z, "docs", b"not a folder"),
                            folder(z, "docs/readme.txt/")),
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, build in SEEDS.items():
        data = archive(build)
        with open(os.path.join(out, name + ".zip"), "wb") as f:
            f.write(data)
        # The same archive behind a program and in front of a signature-like block.
        with open(os.path.join(out, name + "-wrapped.zip"), "wb") as f:
            f.write(b"MZ" + bytes(range(256)) * 2 + data + b"\r\n-----BEGIN SIGNATURE-----\r\n" + b"A" * 300)


if __name__ == "__main__":
    main()
