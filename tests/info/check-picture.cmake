# Draws the About picture afresh and compares it with the one in resources/.
execute_process(COMMAND ${PYTHON3} ${SCRIPT} ${OUTPUT} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${SCRIPT} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${PICTURE} ${OUTPUT}
  RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${PICTURE} is not what ${SCRIPT} draws: run the script again")
endif()
