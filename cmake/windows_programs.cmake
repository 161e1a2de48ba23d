# The Windows programs' executables: zintavor.exe a GUI-subsystem program (started from
# Explorer it opens no console window; started from a command line it attaches to that one,
# parent_console.h), zintavor-headless.exe a console program; both with the program's icon
# (dist/icons, packed by icoutils' icotool) and a version resource compiled by windres.
find_program(ZIN_ICOTOOL icotool REQUIRED)
set(zin_ico ${CMAKE_BINARY_DIR}/windows/zintavor.ico)
add_custom_command(
  OUTPUT ${zin_ico}
  COMMAND ${ZIN_ICOTOOL} -c -o ${zin_ico} ${PROJECT_SOURCE_DIR}/dist/icons/zintavor-48.png
          ${PROJECT_SOURCE_DIR}/dist/icons/zintavor-256.png
  DEPENDS ${PROJECT_SOURCE_DIR}/dist/icons/zintavor-48.png
          ${PROJECT_SOURCE_DIR}/dist/icons/zintavor-256.png
  VERBATIM)
set(ZIN_WINDOWS_ICON ${zin_ico})

# zin_windows_program(TARGET DESCRIPTION [GUI]): the resource, compiled here and linked in as
# an object, and the subsystem.
function(zin_windows_program target description)
  set(ZIN_RC_NAME ${target})
  set(ZIN_RC_DESCRIPTION "${description}")
  set(ZIN_RC_ICON ${zin_ico})
  set(rc ${CMAKE_BINARY_DIR}/windows/${target}.rc)
  set(res ${CMAKE_BINARY_DIR}/windows/${target}.res.o)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_program.rc.in ${rc} @ONLY)
  add_custom_command(OUTPUT ${res} COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${rc} -o ${res}
                     DEPENDS ${rc} ${zin_ico} VERBATIM)
  add_custom_target(${target}_resources DEPENDS ${res})
  add_dependencies(${target} ${target}_resources)
  target_link_libraries(${target} PRIVATE ${res})
  if("GUI" IN_LIST ARGN)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  endif()
endfunction()

zin_windows_program(zintavor "Zintavor, the fractal explorer" GUI)
zin_windows_program(zintavor-headless "Zintavor run from a key script, without a window")
