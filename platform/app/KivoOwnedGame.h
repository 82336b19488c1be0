// One owned item of the hosted game as the menu keeps it after the item lists arrive: the game
// reads the list through the application (skins, data packs), the download matches data files
// against it.
#pragma once

struct CKivoOwnedGame {
    int enabled = 0;     // 1 when the item's enabled flag is set
    int itemId = 0;
    int count = 0;       // count, or seconds left
    int dataFileId = 0;  // 0 without a data file
    int groupValue = -1; // the item group's fifth element; -1 when the group is unknown
    int itemValue = 0;   // the item's fifteenth element
    int groupType = 0;   // 0 when the group is unknown
};
