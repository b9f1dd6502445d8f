/*
 * Builds the holder for a connection type and lets it make its own link. Uses are counted, so the
 * port stays open from the first Open to the last Release. A failed Open counts as a use too and
 * needs its Release.
 */
#include "link/Connection.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "link/SerialPort.h"

namespace kx {

std::unique_ptr<Connection> Connection::Create(ConnectionRecord* owner, uint32_t type, const char* portName) {
    if (owner == nullptr) {
        return nullptr;
    }
    std::unique_ptr<Connection> connection;
    if (type == kConnectionTypeNull) {
        connection = std::make_unique<NullConnection>(owner);
    } else if (type == kConnectionTypeDirect) {
        connection = std::make_unique<DirectConnection>(owner);
    } else if (type == kConnectionTypeSerial && portName != nullptr && portName[0] != '\0') {
        connection = std::make_unique<SerialConnection>(owner, portName);
    } else {
        ReportError(owner, kErrorInterfaceKind);
        return nullptr;
    }
    // Called here and not in the constructor, where the virtual call would not reach
    // NullConnection's override.
    connection->link_ = connection->CreateLink();
    return connection;
}

Connection::~Connection() {
    ReleaseLink();
}

bool Connection::Open() {
    ++useCount_;
    if (!link_) {
        return false;
    }
    return link_->IsOpen() || link_->Open();
}

std::unique_ptr<CommLink> Connection::CreateLink() {
    return std::make_unique<SerialPort>(owner_);
}

void Connection::ReleaseLink() {
    if (link_) {
        link_->Close();
        link_.reset();
        useCount_ = 0;
    }
    portName_.clear();
}

Connection& Connection::Release() {
    if (useCount_ > 0) {
        --useCount_;
    }
    if (useCount_ == 0 && link_) {
        // Closed but not deleted: the next Open reopens the same link.
        link_->Close();
    }
    return *this;
}

} // namespace kx
