# Included into each library's CMake project by web/build-deps.sh: mpg123's CMake files use
# check_type_size without including its module when the output library is left out.
include(CheckTypeSize)
