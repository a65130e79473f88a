# The distribution's hardening for the programs the package carries, as
# dpkg-buildflags gives it with hardening=+all: checked C library calls
# (_FORTIFY_SOURCE), the stack protector and stack clash protection,
# control-flow protection, position-independent executables, and a
# relocation table made read-only after binding every symbol at start-up.
# The sanitizer and fuzzing builds go without: their runtimes do the checking,
# and the checked calls would go past some of it.
set(KESTRIN_HARDENING_DEFAULT ON)
if(KESTRIN_SANITIZE OR KESTRIN_FUZZ OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(KESTRIN_HARDENING_DEFAULT OFF)
endif()
option(KESTRIN_HARDENING "Build with the distribution's hardening flags" ${KESTRIN_HARDENING_DEFAULT})

if(KESTRIN_HARDENING)
  include(CheckCXXCompilerFlag)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  # The checked calls need the optimiser: only the optimised builds have them.
  set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
  add_compile_options($<${optimised}:-U_FORTIFY_SOURCE> $<${optimised}:-D_FORTIFY_SOURCE=2>
                      -Wformat -Werror=format-security)
  # The protections every compile carries, as far as the compiler has them
  # for this machine (control-flow protection is x86's); the install test
  # checks each compile for them.
  set(KESTRIN_HARDENING_FLAGS -fstack-protector-strong)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "KESTRIN_HAS${flag}" var)
    check_cxx_compiler_flag(${flag} ${var})
    if(${var})
      list(APPEND KESTRIN_HARDENING_FLAGS ${flag})
    endif()
  endforeach()
  add_compile_options(${KESTRIN_HARDENING_FLAGS})
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
