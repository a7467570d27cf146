# `kit print` prints with the printer's stored settings: on Windows 3.1 the
# WIN.INI section (--set Copies=3 gives the copy count command ESC&l003X),
# on Windows 95 the printer data, which the first run stores.
# A home left by an earlier build would hold that build's driver files.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(tree win31 win95)
  set(out ${WORK}/${tree}.prn)
  execute_process(COMMAND ${KIT} print --${tree} --document blank --set Copies=3 --out ${out}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kit print --${tree} failed (${rc})")
  endif()
  file(READ ${out} hex HEX)
  string(FIND "${hex}" "1b266c30303358" three)
  if(tree STREQUAL win31 AND three EQUAL -1)
    message(FATAL_ERROR "the Windows 3.1 job does not print the 3 copies of WIN.INI")
  endif()
  if(tree STREQUAL win95 AND NOT three EQUAL -1)
    message(FATAL_ERROR "the Windows 95 job took WIN.INI's copies instead of the printer data's")
  endif()
endforeach()
if(NOT EXISTS ${WORK}/kit-home/tree-win95/WINDOWS/PRINTERS.DAT)
  message(FATAL_ERROR "the Windows 95 run stored no printer data")
endif()
