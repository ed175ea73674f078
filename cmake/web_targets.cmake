# The headless program under node: the host's files as they are (NODERAWFS), so the
# same command lines and paths work as with the native program.
target_link_options(zigtail PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=1048576)
