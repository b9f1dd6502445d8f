#pragma once

#include "core/base/ByteBuffer.h"
#include "core/settings/CommProfile.h"
#include "link/LinkStatistics.h"
#include "link/ReplyEnd.h"

#include <cstdint>
#include <string>

// The link over which a device object exchanges request and reply messages with an instrument, and the
// transaction engine that runs one exchange at a time with all protocol timing, retries and progress.
namespace kx {

struct ConnectionRecord;

// The three buffers of one exchange. The engine reads from the request and reply headers: the exchange
// selector and parameter (model id and baud rate of the comm profile), the wait items, extra wait,
// after-reply and pre-send delays, the reply checksum type and length descriptor, the flags (variable
// length, failure tolerated) and bits 0-5 of the reply option word (no retry prompt). The reply's data
// length is the length expected; the expected buffer holds the bytes the reply must begin with.
struct Exchange {
    ByteBuffer* reply = nullptr;
    ByteBuffer* request = nullptr;
    ByteBuffer* expected = nullptr;
};

// Bits of the link's option word.
enum : uint32_t {
    kLinkOptionNoRetries = 0x0001, // the caller gives up after the first failed attempt
};

// Puts a working profile copy at the baud rate asked (0: the model's own rate). A copy already at that rate
// is left as it is. Otherwise the copy is reloaded from the stored profile and, unless no rate was asked or
// the stored profile already runs at it, takes the rate asked: its per-character times (pacing and reply
// times per byte) move from one character time at the model's own rate to one at the rate asked, kept
// within 0 and 65535 ms. Answers true when the copy was reloaded, false when it was left as it was (already
// at that rate, or no stored profile).
bool RescaleCommProfile(CommProfile& copy, const CommProfile& stored, uint32_t baudRate, int16_t modelId,
                        uint16_t portKind);
// The same from the stored profile of the model in the process-wide table.
bool RescaleCommProfile(CommProfile& copy, uint32_t baudRate, int16_t modelId, uint16_t portKind);

class CommLink {
public:
    CommLink(ConnectionRecord* owner, uint16_t portKind);
    virtual ~CommLink();
    CommLink(const CommLink&) = delete;
    CommLink& operator=(const CommLink&) = delete;

    // Puts the working profile's line settings (its baud rate included) on the open port; the base has none
    // to set.
    virtual bool ApplySettings();
    // Lowers a requested baud rate to the highest the port can run.
    virtual bool ClampBaud(uint32_t& baudRate);
    // Copies the stored profile of the current model over the working copy; the base has none.
    virtual bool LoadProfile();
    // The highest baud rate the port can be set to; the base sets no limit.
    virtual uint32_t MaxBaud() const;
    virtual void Close();
    virtual bool IsOpen() const;
    virtual bool Open();
    virtual bool SetAttempt(uint16_t attempt);
    // Discards both queues of the port.
    virtual bool Purge();
    virtual std::string PortName() const = 0;
    // Takes up to count bytes that have arrived, without waiting.
    virtual uint32_t Read(void* buffer, uint32_t count) = 0;
    virtual uint32_t InQueue() = 0;
    virtual uint32_t OutQueue() = 0;
    virtual uint32_t Write(const void* data, uint32_t count) = 0;
    // Receives one message into the reply; with a non-zero start byte, bytes before its first occurrence
    // are dropped.
    virtual bool Receive(ByteBuffer* reply, uint8_t startByte);
    virtual bool Send(const ByteBuffer* request);

    // Moves the link to another port: an open link is closed and reopened there.
    bool SetPort(int32_t port);
    // Makes the working profile the one of the model at the baud rate asked (0: the model's own), and puts an
    // open port at the profile's rate. Another model takes its stored profile as it is: the rate asked
    // applies from the next selection for the same model on, as each exchange makes before it sends.
    bool SelectProfile(int16_t modelId, uint32_t baudRate);

    // One attempt of one exchange. After a failure the caller tries again while RetryWanted() answers
    // true; SetAttempt(0) starts an exchange.
    bool Transact(const Exchange& exchange);
    // Transact with the request standing in for a missing expected reply.
    bool TransactOne(Exchange exchange);
    // Transact with missing reply and expected buffers made from the others.
    bool TransactAlloc(Exchange exchange);
    // The reply must begin with the expected bytes: 0x20000005 when its first byte differs, 0x20000039
    // when a later one does.
    bool CompareReply(const Exchange& exchange);
    // Hands the statistics to the progress callback when the debug flags ask for it. False when the
    // callback destroyed the link.
    bool ReportStatistics();

    // True after a failed Transact that left another attempt to make: the retries were not used up, or
    // the caller's progress callback asked to start them again.
    //
    // This is how the device base class learns whether a failed exchange may be tried again: its block
    // engine calls SetAttempt(0), then Transact until it succeeds or RetryWanted() is false, and counts no
    // attempts of its own. The link keeps the count: each failure moves the attempt number on and keeps the
    // retry wait while attempts remain; after the last one a tolerated request ends successful, or the
    // retry prompt may start the count again. Under kLinkOptionNoRetries, after a cancel and after a
    // success the answer is false.
    bool RetryWanted() const { return retryWanted_; }

    ConnectionRecord* Owner() const { return owner_; }
    int32_t Port() const { return port_; }
    uint16_t PortKind() const { return portKind_; }
    int16_t ModelId() const { return modelId_; }
    uint16_t Attempt() const { return attempt_; }
    uint16_t RetryCount() const { return profile_.retryCount; }
    uint32_t Options() const { return options_; }
    void SetOptions(uint32_t options) { options_ = options; }
    const CommProfile& Profile() const { return profile_; }
    const LinkStatistics& Statistics() const { return statistics_; }
    // How many times the link has been opened: what is read while it stays open is read by one operation.
    uint64_t Openings() const { return openings_; }

protected:
    // Waits up to the time given for bytes to arrive, without spinning. False when the line has failed
    // for good (hung up): no byte will come. The base sleeps.
    virtual bool WaitForInput(uint32_t milliseconds);
    // Why the port last failed, for the context text of a failed send or purge; the base names the port.
    virtual std::string FailureText() const;

    // True while the owner is a live, valid connection record.
    bool OwnerValid() const;
    // The owner's error code (the thread's last error without a valid owner).
    uint32_t ErrorCode() const;
    void ClearError();
    void Report(uint32_t code, const std::string& context = {}, uint32_t extended = 0);
    // Sleeps on the current clock; 0 sleeps not at all.
    static void Sleep(uint64_t milliseconds);
    static uint64_t Now();

    CommProfile profile_{};
    int16_t modelId_ = -1;
    bool awake_ = false;

private:
    // Runs steps that may call back into the caller; each answers false when this link was destroyed
    // meanwhile, and then touches nothing of it.
    bool CallProgress(uint32_t code, uintptr_t value, int32_t& answer);
    bool Pump();
    bool RunAttempt(const Exchange& exchange);
    bool WaitBeforeSend();
    bool PurgeBeforeSend();
    bool AfterFailure(const Exchange& exchange);
    void CountExchange(bool succeeded, const ByteBuffer& reply);

    ConnectionRecord* owner_;
    uint64_t ownerSerial_;
    uint64_t serial_;
    uint32_t options_ = 0;
    int32_t port_ = -1;
    uint16_t portKind_;
    uint16_t attempt_ = 0;
    uint32_t postDelayOwed_ = 0;
    bool retryWanted_ = false;
    LinkStatistics statistics_;
    uint64_t openStamp_ = 0;
    bool openStampValid_ = false;
    uint64_t openings_ = 0;
    uint64_t lastReplyStamp_ = 0;
    bool lastReplyValid_ = false;
    uint32_t received_ = 0;
};

} // namespace kx
