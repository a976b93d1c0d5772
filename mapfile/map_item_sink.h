#pragma once
// What the map reader meets, item by item in file order, for a reader that
// keeps a form of its own instead of the model (the client's prefab copier):
// the reader decides what the text is, with the model's grammar and messages,
// and the sink only takes what it is told.
//
// Every item comes with where its text lies: from its first character to one
// past its last (a key/value pair from its key's opening quote to its
// value's closing one). A face also gives its nine point coordinates as
// written and as read, and where its points end (past the third ')').
#include <string_view>

class MapItemSink {
   public:
    enum class Item { OpenEntity, CloseEntity, KeyValue, OpenBrush, CloseBrush, Face };
    struct Face {
        std::string_view words[9];
        double values[9] = {};
        const char* points_end = nullptr;
    };

    virtual ~MapItemSink() = default;

    // face is set for Item::Face only.
    virtual void OnItem(Item item, int line, const char* begin, const char* end,
                        const Face* face) = 0;
};
