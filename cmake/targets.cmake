# The targets that the main build and the fuzz project share: the phone as a library, Pelkan's and
# the weather program's sources compiled once into an object library each, and the helper for
# executables that link the phone. SOURCE_ROOT names the repository's top folder.

# ---- the phone -------------------------------------------------------------------------------
file(GLOB_RECURSE PHONE_SOURCES CONFIGURE_DEPENDS ${SOURCE_ROOT}/phone/*.cpp)
list(FILTER PHONE_SOURCES EXCLUDE REGEX ".*/phone/tool/phonesim_main\\.cpp$")
# The window (SDL) is phonesim's alone: the phone itself never needs a display.
list(FILTER PHONE_SOURCES EXCLUDE REGEX ".*/phone/window/.*")
# A project that runs the phone without the phonesim command (the fuzz targets) leaves its tool out.
if(PHONE_WITHOUT_TOOL)
  list(FILTER PHONE_SOURCES EXCLUDE REGEX ".*/phone/tool/.*")
endif()
# The emulated ARM CPU that runs the device's images (phone/cpu): in a build whose addresses are
# 32 bits wide, as the device's are (the abi32 build), with unicorn. Elsewhere the phone runs host
# images only, and its gateway into program code is a plain call.
file(GLOB PHONE_CPU_SOURCES CONFIGURE_DEPENDS ${SOURCE_ROOT}/phone/cpu/*.cpp)
list(REMOVE_ITEM PHONE_SOURCES ${PHONE_CPU_SOURCES})
set(PHONE_ARM_CPU OFF)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  find_path(UNICORN_INCLUDE_DIR unicorn/unicorn.h)
  find_library(UNICORN_LIBRARY unicorn)
  if(UNICORN_INCLUDE_DIR AND UNICORN_LIBRARY)
    set(PHONE_ARM_CPU ON)
  else()
    message(STATUS "unicorn not found: this phone will not run ARM images")
  endif()
endif()
if(PHONE_ARM_CPU)
  # The services by number, from the same headers as the images' entries.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  file(GLOB PLATFORM_HEADERS CONFIGURE_DEPENDS ${SOURCE_ROOT}/platform/*.h)
  set(PHONE_SERVICE_TABLE ${CMAKE_BINARY_DIR}/service_table.cpp)
  add_custom_command(OUTPUT ${PHONE_SERVICE_TABLE}
    COMMAND ${Python3_EXECUTABLE} ${SOURCE_ROOT}/device/generate_services.py
            --table ${PHONE_SERVICE_TABLE} ${PLATFORM_HEADERS}
    DEPENDS ${SOURCE_ROOT}/device/generate_services.py ${PLATFORM_HEADERS}
    COMMENT "Writing the table of firmware services from platform/")
  list(APPEND PHONE_SOURCES ${PHONE_CPU_SOURCES} ${PHONE_SERVICE_TABLE})
endif()
add_library(phone STATIC ${PHONE_SOURCES})
target_include_directories(phone PUBLIC ${SOURCE_ROOT})
if(PHONE_ARM_CPU)
  target_compile_definitions(phone PUBLIC PHONE_ARM_CPU=1)
  target_include_directories(phone PRIVATE ${UNICORN_INCLUDE_DIR})
  target_link_libraries(phone PUBLIC ${UNICORN_LIBRARY})
endif()
target_compile_definitions(phone PRIVATE PHONE_SOURCE_DIR="${SOURCE_ROOT}")
# Host files of 2 GiB and more, and 64-bit inode numbers, on 32-bit hosts too.
target_compile_definitions(phone PUBLIC _FILE_OFFSET_BITS=64)
target_link_libraries(phone PUBLIC ${CMAKE_DL_LIBS} pthread)
# What the phone needs beyond the C++ library: libpng (and zlib under it) for pictures and
# screenshots, FreeType for the texts on the screen.
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Freetype REQUIRED)
target_link_libraries(phone PRIVATE PNG::PNG ZLIB::ZLIB Freetype::Freetype)

# An executable that runs the phone: the whole phone is linked in, and its firmware services are
# exported, because program images loaded at run time resolve them against the executable.
function(add_phone_executable name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE phone)
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  target_link_options(${name} PRIVATE
    -Wl,--whole-archive $<TARGET_FILE:phone> -Wl,--no-whole-archive)
endfunction()

# ---- the programs ----------------------------------------------------------------------------
include(${SOURCE_ROOT}/cmake/program_sources.cmake)

# Compiled once, position-independent, for the image and for everything that links the program.
add_library(pelkan_objects OBJECT ${PELKAN_SOURCES})
target_include_directories(pelkan_objects PUBLIC ${SOURCE_ROOT})
target_compile_options(pelkan_objects PRIVATE ${PROGRAM_FLAGS})
set_target_properties(pelkan_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(pelkan STATIC $<TARGET_OBJECTS:pelkan_objects>)
target_include_directories(pelkan PUBLIC ${SOURCE_ROOT})

add_library(weather_objects OBJECT ${WEATHER_SOURCES})
target_include_directories(weather_objects PUBLIC ${SOURCE_ROOT})
target_compile_options(weather_objects PRIVATE ${PROGRAM_FLAGS})
set_target_properties(weather_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(weather STATIC $<TARGET_OBJECTS:weather_objects>)
target_include_directories(weather PUBLIC ${SOURCE_ROOT})
