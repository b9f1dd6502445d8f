#pragma once

#include "link/CommLink.h"

#include <cstdint>
#include <memory>
#include <string>

// What a device object holds instead of its link: a connection holder of one of three types creates the
// link, opens it, counts the operations that use it and closes it when the last one lets go.
namespace kx {

struct ConnectionRecord;

enum : uint32_t {
    kConnectionTypeNull = 1,   // no link at all
    kConnectionTypeDirect = 2, // a serial link, made at once
    kConnectionTypeSerial = 3, // a serial link on a named port, made at once
};

class Connection {
public:
    // The holder for the connection type; none without a record. An unknown type, or type 3 without a
    // port name, records 0x20000034 and makes nothing.
    static std::unique_ptr<Connection> Create(ConnectionRecord* owner, uint32_t type, const char* portName);

    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // One more use: opens the link unless it is open already. False without a link.
    virtual bool Open();
    virtual std::unique_ptr<CommLink> CreateLink();
    // Closes and deletes the link, forgets the uses and the port name.
    virtual void ReleaseLink();

    // One use less; the link is closed when none is left.
    Connection& Release();

    CommLink* Link() const { return link_.get(); }
    uint32_t UseCount() const { return useCount_; }
    const std::string& PortName() const { return portName_; }

protected:
    Connection(ConnectionRecord* owner, std::string portName) : owner_(owner), portName_(std::move(portName)) {}

    ConnectionRecord* owner_;
    std::string portName_;
    std::unique_ptr<CommLink> link_;
    uint32_t useCount_ = 0;
};

class NullConnection final : public Connection {
public:
    explicit NullConnection(ConnectionRecord* owner) : Connection(owner, {}) {}
    std::unique_ptr<CommLink> CreateLink() override { return nullptr; }
};

class DirectConnection final : public Connection {
public:
    explicit DirectConnection(ConnectionRecord* owner) : Connection(owner, {}) {}
};

class SerialConnection final : public Connection {
public:
    SerialConnection(ConnectionRecord* owner, std::string portName) : Connection(owner, std::move(portName)) {}
};

} // namespace kx
