# Makes the vexo(1) man page from docs/cli.md with lowdown: cmake -DLOWDOWN=... -DSOURCE=cli.md
# -DVERSION=... -DOUTPUT=vexo.1 -P ManPage.cmake. A NAME section goes first, as man and apropos expect.
file(READ ${SOURCE} text)
get_filename_component(folder ${OUTPUT} DIRECTORY)
set(page ${folder}/vexo-man.md)
file(WRITE ${page} "# NAME\n\nvexo - inspect, extract, author and walk the menus of extended AVI files\n\n${text}")
execute_process(COMMAND ${LOWDOWN} -s -Tman -M title=vexo -M section=1 -M "source=VexoMedia ${VERSION}"
                        -o ${OUTPUT} ${page}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lowdown could not make ${OUTPUT} from ${SOURCE}")
endif()
