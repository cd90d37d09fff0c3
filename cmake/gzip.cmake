# delver_gzip(FILE TARGET): FILE.gz made by the build (target TARGET, part of
# `all`), at the highest compression and without the name and time stamp of
# FILE, so the same text always gives the same bytes.
find_program(DELVER_GZIP gzip REQUIRED)
function(delver_gzip file target)
  add_custom_command(OUTPUT ${file}.gz
                     COMMAND ${DELVER_GZIP} -9nkf ${file}
                     DEPENDS ${file}
                     COMMENT "Compressing ${file}"
                     VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${file}.gz)
endfunction()
