// The wait cursor for the life of an object (cleared on every way out, exceptions included).
#pragma once

namespace ostrella::ui {

class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace ostrella::ui
