#pragma once

#include <cstdint>

// The component set's own window messages. Each is posted (or sent) to a control or to the controller's
// hidden window so that the work it asks for runs after the message being handled.
namespace kx::widgets {

// Entry field: show the error whose code is in WParam.
constexpr uint32_t OM_REPORTERROR = 0x7F00;
// Controller window: show and focus the control in LParam.
constexpr uint32_t OM_SETFOCUSCONTROL = 0x7F01;
// Report view: bring a group into view.
constexpr uint32_t OM_MAKEGROUPVISIBLE = 0x7F03;
// Spinner: re-create its window.
constexpr uint32_t OM_RECREATEWND = 0x7F05;
// Controller window: raise OnPreEdit / OnPostEdit.
constexpr uint32_t OM_PREEDIT = 0x7F06;
constexpr uint32_t OM_POSTEDIT = 0x7F07;
// Control: raise AfterEnter / AfterExit.
constexpr uint32_t OM_AFTERENTER = 0x7F08;
constexpr uint32_t OM_AFTEREXIT = 0x7F09;
// Controller window: raise OnDelayNotify.
constexpr uint32_t OM_DELAYNOTIFY = 0x7F0A;
// Control: re-place the attached label.
constexpr uint32_t OM_POSITIONLABEL = 0x7F0B;
// Control: record the attached label's offsets.
constexpr uint32_t OM_RECORDLABELPOSITION = 0x7F0C;
// Control: adopt the label in LParam.
constexpr uint32_t OM_ASSIGNLABEL = 0x7F0D;
// A collection's item-editor window: refresh.
constexpr uint32_t OM_COLLECTIONEDITORREFRESH = 0x7F10;

} // namespace kx::widgets
