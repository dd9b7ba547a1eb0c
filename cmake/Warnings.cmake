# SPDX-License-Identifier: MIT
# The warnings of the targets defined here, never of consumers.
function(xmldoc_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(XMLDOC_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
