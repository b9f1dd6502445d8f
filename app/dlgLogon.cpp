/*
 * A plain form whose constructor only passes the owner on.
 */
#include "app/dlgLogon.h"

namespace kx::app {

TdlgLogon::TdlgLogon(fw::Component* owner) : fw::Form(owner) {}
TdlgLogon::~TdlgLogon() = default;
void TdlgLogon::FormCreate(fw::Object*) {}

} // namespace kx::app
