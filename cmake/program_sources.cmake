# The programs' flags and source lists, found in the tree: the host builds (cmake/targets.cmake)
# and the device images (device/) take them from here, so a new file joins every build of its
# program. SOURCE_ROOT names the repository's top folder.

# Program code follows the firmware's model: no exceptions, no RTTI, no standard containers.
set(PROGRAM_FLAGS -fno-exceptions -fno-rtti -fno-threadsafe-statics -fvisibility=hidden)

# Pelkan's layers, bottom to top (scripts/check-layers keeps their includes pointing down).
set(PELKAN_LAYERS common net http download ui core)
set(PELKAN_SOURCES)
foreach(layer ${PELKAN_LAYERS})
  file(GLOB layer_sources CONFIGURE_DEPENDS ${SOURCE_ROOT}/${layer}/*.cpp)
  list(APPEND PELKAN_SOURCES ${layer_sources})
endforeach()
# The entry and the allocator hooks belong to the image only: tests have their own main and heap.
set(PELKAN_IMAGE_SOURCES ${SOURCE_ROOT}/core/main.cpp ${SOURCE_ROOT}/core/runtime.cpp)
list(REMOVE_ITEM PELKAN_SOURCES ${PELKAN_IMAGE_SOURCES})

# The weather program's layers, bottom to top: configuration, connection, parser, texts, wait
# screen, forecast (its entry, weather/main.cpp, is the top and belongs to the image only).
set(WEATHER_SOURCES ${SOURCE_ROOT}/weather/config.cpp ${SOURCE_ROOT}/weather/connection.cpp
  ${SOURCE_ROOT}/weather/parser.cpp ${SOURCE_ROOT}/weather/texts.cpp
  ${SOURCE_ROOT}/weather/wait_screen.cpp ${SOURCE_ROOT}/weather/forecast.cpp)
set(WEATHER_IMAGE_SOURCES ${SOURCE_ROOT}/weather/main.cpp)
