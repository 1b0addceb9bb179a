# Warnings for our own targets: on and clean.
function(zorvan_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
