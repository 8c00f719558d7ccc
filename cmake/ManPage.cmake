# Makes the vexo(1) man page from docs/man/vexo.1.md with lowdown, the installed documents' folder put
# in: cmake -DLOWDOWN=... -DSOURCE=vexo.1.md -DDOCDIR=... -DVERSION=... -DOUTPUT=vexo.1 -P ManPage.cmake.
cmake_policy(SET CMP0053 NEW)
file(READ ${SOURCE} text)
string(CONFIGURE "${text}" text @ONLY)
get_filename_component(folder ${OUTPUT} DIRECTORY)
set(page ${folder}/vexo-man.md)
file(WRITE ${page} "${text}")
# No smart typography: "--json" must stay two hyphens, as typed.
execute_process(COMMAND ${LOWDOWN} -s -Tman --out-no-smarty -M title=vexo -M section=1 -M "source=VexoMedia ${VERSION}"
                        -o ${OUTPUT} ${page}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lowdown could not make ${OUTPUT} from ${SOURCE}")
endif()
