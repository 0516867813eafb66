# qlx_package_maintainer(OUT [OVERRIDE]): who built the package, as
# "Name <address>", taken the way Debian's own tools (dch, dh_make) take it:
# the name from DEBFULLNAME, else from a DEBEMAIL of the form
# "Name <address>", else the user's full name in the password database, else
# the user's login name; the address from DEBEMAIL, else the building user at
# the host (the mail name in /etc/mailname, else the host's full name).
# OVERRIDE, when not empty, is taken as it is. Also run by
# packaging/tests/maintainer_test.sh with cmake -P.
function(qlx_package_maintainer out override)
  if(NOT override STREQUAL "")
    set(result "${override}")
  else()
    set(name "$ENV{DEBFULLNAME}")
    set(address "$ENV{DEBEMAIL}")
    if(address MATCHES "^(.*[^ ]) *<([^<>]+)>$")
      if(name STREQUAL "")
        set(name "${CMAKE_MATCH_1}")
      endif()
      set(address "${CMAKE_MATCH_2}")
    endif()
    set(user "$ENV{USER}")
    if(user STREQUAL "")
      set(user "$ENV{LOGNAME}")
    endif()
    if(user STREQUAL "")
      execute_process(COMMAND id -un OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(name STREQUAL "" AND NOT user STREQUAL "")
      execute_process(COMMAND getent passwd "${user}" OUTPUT_VARIABLE entry
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      string(REPLACE ":" ";" fields "${entry}")
      list(LENGTH fields n)
      if(n GREATER 4)
        list(GET fields 4 gecos)
        string(REGEX REPLACE ",.*" "" name "${gecos}")
      endif()
    endif()
    if(name STREQUAL "")
      set(name "${user}")
    endif()
    if(address STREQUAL "")
      set(host "")
      if(EXISTS /etc/mailname)
        file(STRINGS /etc/mailname host LIMIT_COUNT 1)
      endif()
      if(host STREQUAL "")
        cmake_host_system_information(RESULT host QUERY FQDN)
      endif()
      if(host STREQUAL "")
        cmake_host_system_information(RESULT host QUERY HOSTNAME)
      endif()
      set(address "${user}@${host}")
    endif()
    string(STRIP "${name}" name)
    set(result "${name} <${address}>")
  endif()
  # One line, one address in angle brackets, a name before it: what the
  # Maintainer field and the changelog's trailer line take.
  if(NOT result MATCHES "^[^<>\n]*[^<>\n ] <[^<>@\n ]+@[^<>@\n ]+>$")
    message(FATAL_ERROR "the package's maintainer must read \"Name <user@host>\", not \"${result}\" "
                        "(set DEBFULLNAME and DEBEMAIL, or QLX_MAINTAINER)")
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
