// The configuration block: 220 bytes of header records and values that the phone's configuration
// editor edits, stored verbatim as "weath.bcfg" and read in place by the program.
#pragma once

#include <stdint.h>

namespace weather {

// A header record: what the configuration editor shows for the value that follows.
struct CFG_HDR {
    uint32_t type;
    char name[32]; // Windows-1251, zero-filled
    uint32_t min;
    uint32_t max;
};

enum CFG_ITEM_TYPE : uint32_t {
    CFG_TYPE_NUMBER = 1,
    CFG_TYPE_TEXT = 2,
};

struct WeatherConfig {
    CFG_HDR cfghdr0;
    int32_t TID; // the town id; 0 until the user sets one
    CFG_HDR cfghdr1;
    char ICON_PATH[128]; // the folder of the weather pictures
};

// The block as the program holds it; the compiled-in defaults until a file is loaded.
extern WeatherConfig config_block;
extern const WeatherConfig default_config_block;

inline int32_t &TID = config_block.TID;
inline char (&ICON_PATH)[128] = config_block.ICON_PATH;

// Loads the card's file, else the flash's; 0 when one was loaded or written, -1 otherwise.
int InitConfig();
// Loads the block from `path`, or writes the block held in memory there when the file is missing
// or short; 0 on success, -1 on failure.
int LoadConfigData(const char *path);

} // namespace weather
