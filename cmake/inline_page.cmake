# Puts SCRIPT into TEMPLATE where it says /*runline.js*/ and writes OUTPUT
# whole or not at all.
file(READ "${TEMPLATE}" page)
file(READ "${SCRIPT}" script)
# Either would change how the browser reads the rest of the script element.
foreach(bad "</script" "</SCRIPT" "<!--")
  string(FIND "${script}" "${bad}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${SCRIPT} holds \"${bad}\", which a page's script must not")
  endif()
endforeach()
string(FIND "${page}" "/*runline.js*/" marker)
if(marker EQUAL -1)
  message(FATAL_ERROR "${TEMPLATE} has no /*runline.js*/ for the script")
endif()
string(REPLACE "/*runline.js*/" "${script}" page "${page}")
file(WRITE "${OUTPUT}.tmp" "${page}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
