# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged files: the programs stripped as
# Debian's dh_strip strips them, with the compiler's .comment and .note sections.
file(GLOB_RECURSE zin_staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file ${zin_staged})
  if(file MATCHES "/bin/[^/]+$")
    execute_process(COMMAND "${CPACK_ZIN_STRIP}" --remove-section=.comment
                            --remove-section=.note --strip-unneeded "${file}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "strip failed on ${file}")
    endif()
  endif()
endforeach()
