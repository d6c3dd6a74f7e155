#pragma once
// What the automation controller needs from its page (自动控盘). The page implements it with its
// widgets; tests give the controller a fake. Every method is called on the UI thread.
#include <string>

#include "features/automation/auto_config.hpp"

namespace automation {

// The inputs of one loop's group; a loop reads the fields its side has.
enum class Field {
    Price,        // AutoControl_<Loop>Price
    MinAmount,    // AutoControl_<Loop>MinAmount
    MaxAmount,    // AutoControl_<Loop>MaxAmount
    PercentMin,   // AutoControl_SellPercentMin
    PercentMax,   // AutoControl_SellPercentMax
    TimeMin,      // AutoControl_<Loop>TimeMin
    TimeMax,      // AutoControl_<Loop>TimeMax
    Slippage,     // AutoControl_<Loop>Slippage
    ThreadNum,    // AutoControl_<Loop>ThreadNum
    GasPrice,     // AutoControl_<Loop>GasPrice
    GasLimit,     // AutoControl_<Loop>GasLimit
    Times,        // AutoControl_<Loop>Times
    TotalAmount,  // AutoControl_<Loop>TotalAmount
};

class AutoControlView {
public:
    virtual ~AutoControlView() = default;

    // A field's text as typed.
    virtual std::string text(Loop loop, Field field) const = 0;
    // The position chosen in AutoControl_SellMode.
    virtual int sellMode() const = 0;
    virtual void setStartCaption(Loop loop, const std::string& caption) = 0;
    // Releases the loop's toggle if it is down, as a click would: the page's handler then runs the
    // stop sequence.
    virtual void releaseStart(Loop loop) = 0;
    // Puts the toggle back up without running any handler.
    virtual void resetStart(Loop loop) = 0;
    // AutoControl_SellMode changed: quantity fields shown in mode 0, percent fields in mode 1.
    virtual void showSellFields(int mode) = 0;
};

}  // namespace automation
