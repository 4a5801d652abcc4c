// The configuration block: 1228 bytes of header records and values, stored verbatim in the
// ".bcfg" file that the phone's configuration editor edits, and read in place by the program.
#pragma once

#include <stdint.h>

namespace pelkan {

// A header record: what the configuration editor shows for the value(s) that follow.
struct CFG_HDR {
    uint32_t type;
    char title[32];
    uint32_t min;
    uint32_t max;
};

enum CFG_ITEM_TYPE : uint32_t {
    CFG_TYPE_NUMBER = 1,
    CFG_TYPE_TEXT = 2,
    CFG_TYPE_POSITION = 7,
    CFG_TYPE_GROUP = 9,
    CFG_TYPE_SWITCH = 11,
};

struct ConfigBlock {
    CFG_HDR cfghdr0;
    CFG_HDR cfghdr0_1;
    char CFG_PELKAN_FOLDER[128];
    CFG_HDR cfghdr0_2;
    char CFG_DOWNLOADS_FOLDER[128];
    CFG_HDR cfghdr0_3;
    CFG_HDR cfghdr1;
    CFG_HDR cfghdr1_1;
    int32_t CFG_SOUNDS_VOLUME;
    CFG_HDR cfghdr1_2;
    int32_t CFG_VIBRA_POWER;
    CFG_HDR cfghdr1_3;
    CFG_HDR cfghdr2;
    CFG_HDR cfghdr2_1;
    int32_t CFG_LOG_TO_FILE;
    CFG_HDR cfghdr2_2;
    int32_t CFG_LOG_DATE_TIME;
    CFG_HDR cfghdr2_3;
    CFG_HDR cfghdr3;
    CFG_HDR cfghdr3_1;
    int32_t CFG_SHOW_IDLE_ICON;
    CFG_HDR cfghdr3_2;
    int32_t CFG_IDLE_ICON_X;
    int32_t CFG_IDLE_ICON_Y;
    CFG_HDR cfghdr3_3;
    int32_t CFG_SHOW_TRAY_ICON;
    CFG_HDR cfghdr3_4;
    int32_t TRAY_ICON_OFF;
    CFG_HDR cfghdr3_5;
    int32_t TRAY_ICON_ON;
    CFG_HDR cfghdr3_6;
    CFG_HDR cfghdr4;
    int32_t CFG_CLOSE_GUI;
    CFG_HDR cfghdr5;
    int32_t CFG_FFLUSH;
};

// The block as the program holds it; the defaults until a file is loaded.
extern ConfigBlock config_block;
// The built-in defaults, byte for byte what a new configuration file holds.
extern const ConfigBlock default_config_block;

// The items by the names every reader uses, read in place.
inline char (&CFG_PELKAN_FOLDER)[128] = config_block.CFG_PELKAN_FOLDER;
inline char (&CFG_DOWNLOADS_FOLDER)[128] = config_block.CFG_DOWNLOADS_FOLDER;
inline int32_t &CFG_SOUNDS_VOLUME = config_block.CFG_SOUNDS_VOLUME;
inline int32_t &CFG_VIBRA_POWER = config_block.CFG_VIBRA_POWER;
inline int32_t &CFG_LOG_TO_FILE = config_block.CFG_LOG_TO_FILE;
inline int32_t &CFG_LOG_DATE_TIME = config_block.CFG_LOG_DATE_TIME;
inline int32_t &CFG_SHOW_IDLE_ICON = config_block.CFG_SHOW_IDLE_ICON;
inline int32_t &CFG_IDLE_ICON_X = config_block.CFG_IDLE_ICON_X;
inline int32_t &CFG_IDLE_ICON_Y = config_block.CFG_IDLE_ICON_Y;
inline int32_t &CFG_SHOW_TRAY_ICON = config_block.CFG_SHOW_TRAY_ICON;
inline int32_t &TRAY_ICON_OFF = config_block.TRAY_ICON_OFF;
inline int32_t &TRAY_ICON_ON = config_block.TRAY_ICON_ON;
inline int32_t &CFG_CLOSE_GUI = config_block.CFG_CLOSE_GUI;
inline int32_t &CFG_FFLUSH = config_block.CFG_FFLUSH;

// The path of the configuration file last loaded or written; "" until one is.
extern const char *successed_config_filename;

// Loads the card's file, else the flash's; 0 when one was loaded or written, -1 otherwise.
int InitConfig();
// Loads the block from `path`, or writes the block held in memory there when the file is missing
// or short; 0 on success, -1 on failure. `path` must outlive the program.
int LoadConfigData(const char *path);

} // namespace pelkan
