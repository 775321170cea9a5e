file(REMOVE_RECURSE
  "libmulo_res_testutil.a"
)
