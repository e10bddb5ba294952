# cmake -DMODEL=<file> -DFETCH=<command to fetch it> -P CheckModel.cmake: stops the build unless
# the segmentation model is the exact file the plugin was written for.
set(expected_sha256 4aafe6223bb8dac6fac8ca8ed56852870a33051ef3f6238822d282a109962894)
set(expected_size 249792)
if(NOT EXISTS "${MODEL}")
  message(FATAL_ERROR "The person-matte model ${MODEL} is missing. Get it with:\n  ${FETCH}")
endif()
file(SIZE "${MODEL}" size)
file(SHA256 "${MODEL}" sha256)
if(NOT size EQUAL expected_size OR NOT sha256 STREQUAL expected_sha256)
  message(FATAL_ERROR "The person-matte model ${MODEL} is not the expected file "
                      "(${size} bytes, SHA-256 ${sha256}; expected ${expected_size} bytes, ${expected_sha256}). "
                      "Remove it and fetch it again with:\n  ${FETCH}")
endif()
