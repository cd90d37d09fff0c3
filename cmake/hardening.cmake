# Debian's hardening flags (those of `dpkg-buildflags` with hardening=+all):
# position-independent executables, the strong stack protector and stack
# clash protection, control-flow protection, fortified library calls where
# the optimizer can see the buffer sizes, the format checks, read-only
# relocations bound at load time, and a build id for the stripped binary.
# On by default for ELF builds; the sanitizer and fuzz builds bring their own
# instrumentation and leave it off.
if(WIN32 OR DELVER_SANITIZE OR DELVER_FUZZ)
  set(DELVER_HARDENING_DEFAULT OFF)
else()
  set(DELVER_HARDENING_DEFAULT ON)
endif()
option(DELVER_HARDENING "Build with Debian's hardening flags" ${DELVER_HARDENING_DEFAULT})

if(DELVER_HARDENING)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
    add_compile_options(-fcf-protection)
  endif()
  # _FORTIFY_SOURCE needs the optimizer; a Debug build would only warn.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro -Wl,-z,now -Wl,--build-id=sha1)
endif()
