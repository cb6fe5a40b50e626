# The seam to the operating system: every source under src/ reaches the system only
# through src/platform. Outside the platform's implementation folders (src/platform/linux
# and src/platform/win, and the emulator's own src/vdrive/linux and src/vdrive/win) no
# source includes a POSIX, Linux or X11 header, a header of platform/linux, or calls
# what those headers offer; outside the UI no source includes Qt. The platform's interfaces and fakes are held to the same rule,
# so that a second platform needs nothing but its own implementation folder.
#
#   cmake -DROOT=<source tree> -P cmake/CheckOsSeam.cmake
#
# Prints every violation as file:line: text and fails when there is one.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "CheckOsSeam: set ROOT to the source tree")
endif()

# Folders whose code is the system's own side of the seam.
set(system_folders "src/platform/linux/" "src/platform/win/" "src/vdrive/linux/" "src/vdrive/win/")
# Folders that may use the toolkit.
set(toolkit_folders "src/ui/" ${system_folders})

set(posix_headers
  "unistd|fcntl|poll|dirent|termios|pwd|grp|dlfcn|spawn|libudev|mntent|strings|signal|syslog|libgen"
  "|glob|fnmatch|semaphore|pthread|sched|utime|wordexp|ftw|netdb|ifaddrs|libusb|hidapi")
string(JOIN "" posix_headers ${posix_headers})
set(system_rules
  "#[ \t]*include[ \t]*[<\"](${posix_headers})\\.h[>\"]"
  "#[ \t]*include[ \t]*[<\"](sys|linux|scsi|netinet|arpa|X11|libusb-1\\.0|hidapi)/"
  "#[ \t]*include[ \t]*[<\"]platform/linux/"
  "(^|[^A-Za-z0-9_])(flock|fcntl|ioctl|explicit_bzero|fork|waitpid|posix_spawnp?|dlopen|dlsym|inotify_[a-z_]+|epoll_[a-z_]+|udev_[a-z_]+)[ \t]*\\("
  "(^|[^A-Za-z0-9_])(localtime_r|gmtime_r|timegm)[ \\t]*\\("
  "(^|[^A-Za-z0-9_])(O_NOFOLLOW|O_CLOEXEC|pid_t|ENOMEDIUM)([^A-Za-z0-9_]|$)")
set(toolkit_rules "#[ \t]*include[ \t]*<Q[A-Za-z]")

file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/src/*.cpp" "${ROOT}/src/*.h")
list(SORT sources)
set(violations "")
foreach(source IN LISTS sources)
  set(system_side FALSE)
  foreach(folder IN LISTS system_folders)
    string(FIND "${source}" "${folder}" at)
    if(at EQUAL 0)
      set(system_side TRUE)
    endif()
  endforeach()
  if(system_side)
    continue()
  endif()
  set(toolkit_side FALSE)
  foreach(folder IN LISTS toolkit_folders)
    string(FIND "${source}" "${folder}" at)
    if(at EQUAL 0)
      set(toolkit_side TRUE)
    endif()
  endforeach()
  set(rules ${system_rules})
  if(NOT toolkit_side)
    list(APPEND rules ${toolkit_rules})
  endif()

  # One list element per line: the characters that mean something to a CMake list are
  # set aside first, and put back for the report.
  file(READ "${ROOT}/${source}" content)
  string(REPLACE ";" "<semicolon>" content "${content}")
  string(REPLACE "[" "<open>" content "${content}")
  string(REPLACE "]" "<close>" content "${content}")
  string(REPLACE "\\" "<backslash>" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    # Comments may name what they like: only the code before // counts.
    string(REGEX REPLACE "//.*$" "" code "${line}")
    foreach(rule IN LISTS rules)
      if(code MATCHES "${rule}")
        string(STRIP "${line}" shown)
        string(REPLACE "<open>" "[" shown "${shown}")
        string(REPLACE "<close>" "]" shown "${shown}")
        string(REPLACE "<backslash>" "\\" shown "${shown}")
        list(APPEND violations "${source}:${number}: ${shown}")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(LENGTH violations count)
  list(JOIN violations "\n  " text)
  string(REPLACE "<semicolon>" ";" text "${text}")
  message(FATAL_ERROR "the system is reached past its seam (${count}):\n  ${text}\n"
    "Put the call behind an interface of src/platform and its Linux implementation in src/platform/linux.")
endif()
message(STATUS "CheckOsSeam: every source under src/ reaches the system through src/platform")
