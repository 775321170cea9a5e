file(REMOVE_RECURSE
  "libmulo_RES_internal.a"
)
