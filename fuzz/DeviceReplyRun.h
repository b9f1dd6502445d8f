#pragma once

#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ExtendedInfoRequest.h"
#include "core/base/InfoRecord.h"
#include "core/base/SystemTime.h"
#include "core/models/DeviceModel.h"
#include "devices/DeviceFactories.h"
#include "link/Connection.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// A device's exchanges with its instrument as the block engine runs each one over a line (DeviceBase::ReadBlock),
// with the line's part played by bytes given: the model's hooks on the request, the reply and the expected reply,
// the frames put around the request and the expected reply, the bytes the line brought (as the link hands them
// over: a reply that does not start with the expected reply's bytes is refused by the link and never reaches the
// device), the device's check of the reply's checksum, the frames taken off again, and a reply that passed handed
// to the model and kept on both sides. The exchanges are the ones the device makes, in the order identification
// makes them (DeviceBase::GetVersionInfo): the identification exchange of its RunOperation, whose reply the
// model takes as its identity; the transfer of its ReadModelBlocks, whose block holding the identity item
// completes the identity; then the read list for a request that asks for every record and the lists of the
// model's groups of extended information. Each list is built anew on what the model took.
namespace kx::fuzz {

// How a device identifies its instrument: the exchange its RunOperation makes (built into the exchange
// given), and the transfer and item of its ReadModelBlocks (the model's AddTransfer with that operation, the
// first reply block that holds the item).
struct Identification {
    std::function<bool(DeviceModel&, DeviceRequest&)> exchange;
    uint32_t transfer = 0;
    uint32_t item = 0;
};

// The identification of a device whose RunOperation reads the model's operation `operation`.
inline Identification ByOperation(uint32_t operation, uint32_t transfer, uint32_t item) {
    return {[operation](DeviceModel& model, DeviceRequest& exchange) {
                return model.BuildOperationList(exchange, operation, 0);
            },
            transfer, item};
}

class DeviceReplyRun {
public:
    // A device of the type made by the factory, with its frame format and model; none when the factory has none.
    DeviceReplyRun(ConnectionRecord* connection, uint32_t deviceType, Identification identification)
        : connection_(connection), device_(DeviceBaseFactory(connection, deviceType)),
          identification_(std::move(identification)) {
        // A holder without a link stands for the line: the device frames its messages as on one.
        if (!device_ || device_->CreateInfoObject() == 0 || device_->CreateModel() == 0 ||
            device_->Model() == nullptr || !device_->AttachConnection(kConnectionTypeNull, nullptr)) {
            device_.reset();
            return;
        }
        MakeRecords(deviceType);
        Exchange identify;
        DeviceRequest transfer;
        transfer.Init(&identify.reply, &identify.request, &identify.expected);
        if (identification_.exchange(*device_->Model(), transfer)) {
            identify_.push_back(std::move(identify));
        }
        BuildTransfer();
        BuildReadList();
    }
    DeviceReplyRun(const DeviceReplyRun&) = delete;
    DeviceReplyRun& operator=(const DeviceReplyRun&) = delete;

    DeviceBase* Device() const { return device_.get(); }
    // The exchanges: the identification, the identity transfer, then the read list.
    size_t Count() const { return identify_.size() + transfer_.size() + readList_.size(); }

    // Exchange `index` (counted round the exchanges) made ready as the engine makes it: the request as it goes on
    // the line; none when the model skips the exchange or cannot prepare it (then nothing is heard for it).
    std::vector<uint8_t> Send(size_t index) {
        ready_ = false;
        if (Count() == 0) {
            return {};
        }
        current_ = index % Count();
        const Exchange& listed = At(current_);
        reply_ = listed.reply;
        request_ = listed.request;
        expected_ = listed.expected;
        if (request_.areaKind == 0 || device_->ModelPrepareRequest(request_) == 0 || request_.areaKind == 0) {
            return {};
        }
        device_->ModelPrepareReply(reply_);
        if (device_->PrepareReply(reply_) == 0) {
            return {};
        }
        device_->ModelPrepareExpected(expected_);
        const std::vector<uint8_t> unframed = Bytes(request_);
        if (device_->AppendChecksumIf(expected_, 0) == 0 || device_->AppendChecksum(request_) == 0) {
            return {};
        }
        std::vector<uint8_t> framed = Bytes(request_);
        // The request's frame comes off again as it went on: the request is what the model built.
        device_->TrimReply(request_);
        sameRequest_ = Bytes(request_) == unframed;
        ready_ = true;
        return framed;
    }

    // Whether the request made ready came back from its frame as it was.
    bool RequestUnframed() const { return sameRequest_; }

    // The line brought `heard` for the exchange made ready: true when the device took it as a good reply (the
    // model then has it, and both sides keep it). The identification's reply goes to the model's TakeIdentity,
    // and the read list is built anew on what it took.
    bool Hear(std::span<const uint8_t> heard) {
        if (!ready_) {
            return false;
        }
        ready_ = false;
        const uint32_t start = expected_.Length();
        const bool refused =
            heard.size() < start || (start != 0 && std::memcmp(heard.data(), expected_.Data(), start) != 0);
        device_->TrimReplyIf(expected_, 0);
        if (refused) {
            return false; // the link refuses it
        }
        ByteBuffer& reply = reply_;
        if (!reply.SetLength(static_cast<uint32_t>(heard.size()))) {
            return false;
        }
        if (!heard.empty()) {
            std::memcpy(reply.Data(), heard.data(), heard.size());
        }
        if (device_->VerifyChecksum(reply) == 0) {
            return false;
        }
        device_->TrimReplyIfCapable(reply);
        device_->AfterReplyTrimmed(reply);
        const SystemTime exchanged{2024, 3, 5, 2, 10, 7, 9, 250};
        device_->OnReply(reply, &exchanged);
        device_->AddBlockToBuffers(reply, 1);
        DeviceModel& model = *device_->Model();
        ByteBuffer taken;
        if (current_ < identify_.size()) {
            if (taken.Assign(reply) && model.TakeIdentity(taken)) {
                BuildTransfer();
                BuildReadList();
            }
        } else if (current_ < identify_.size() + transfer_.size()) {
            if (model.HasItem(reply, identification_.item, 0) != 0 && taken.Assign(reply) &&
                model.CompleteIdentity(taken)) {
                BuildReadList();
            }
        }
        return true;
    }

    // The request for every record the read list was built for (its records are the run's own).
    InformationRequest& Everything() { return request_info_; }

    // The reply of the last exchange as the model took it.
    const ByteBuffer& Reply() const { return reply_; }

private:
    struct Exchange {
        ByteBuffer reply;
        ByteBuffer request;
        ByteBuffer expected;
    };

    static std::vector<uint8_t> Bytes(const ByteBuffer& buffer) {
        const uint8_t* data = buffer.Data();
        return data != nullptr ? std::vector<uint8_t>(data, data + buffer.Length()) : std::vector<uint8_t>{};
    }

    static std::vector<uint8_t> Record(uint32_t size) {
        std::vector<uint8_t> record(size, 0);
        platform::StoreLE32(record.data(), size);
        return record;
    }

    // Every record a caller may ask for: the fixed ones, the type's own information record, a channel record,
    // a readings summary of the first channel and two current-value records.
    void MakeRecords(uint32_t deviceType) {
        about_ = Record(kAboutRecordSize);
        information_ = Record(kInformationRecordSize);
        memory_ = Record(kMemoryRecordSize);
        download_ = Record(kDownloadRecordSize);
        timing_ = Record(kTimingRecordSize);
        channel_ = Record(kChannelRecordSize);
        summary_ = Record(kSummarySize);
        probe_ = std::vector<uint8_t>(2 * kProbeSize, 0);
        platform::StoreLE32(probe_.data(), kProbeSize);
        platform::StoreLE32(probe_.data() + kProbeSize, kProbeSize);
        if (!AllocInfoRecord(connection_, display_, deviceType)) {
            display_.reset();
        }
        channels_[0] = channel_.data();
        request_info_.about = about_.data();
        request_info_.information = information_.data();
        request_info_.memory = memory_.data();
        request_info_.download = download_.data();
        request_info_.timing = timing_.data();
        request_info_.display = display_ ? display_.get() : nullptr;
        request_info_.channels = channels_;
        request_info_.channelCount = 1;
        request_info_.status = summary_.data();
        request_info_.probe = probe_.data();
        request_info_.channelMask = 1;
        request_info_.state = device_->State();
    }

    const Exchange& At(size_t index) const {
        if (index < identify_.size()) {
            return identify_[index];
        }
        index -= identify_.size();
        return index < transfer_.size() ? transfer_[index] : readList_[index - transfer_.size()];
    }

    static std::vector<Exchange> Exchanges(BlockListSet& lists) {
        std::vector<Exchange> exchanges;
        for (size_t i = 0; i < lists.Requests().Size(); ++i) {
            Exchange exchange;
            exchange.request = lists.Requests()[i];
            if (i < lists.Replies().Size()) {
                exchange.reply = lists.Replies()[i];
            }
            if (i < lists.Expected().Size()) {
                exchange.expected = lists.Expected()[i];
            }
            exchanges.push_back(std::move(exchange));
        }
        return exchanges;
    }

    void BuildTransfer() {
        BlockListSet lists;
        transfer_ = device_->Model()->AddTransfer(lists, identification_.transfer, 0, false, false)
                        ? Exchanges(lists)
                        : std::vector<Exchange>{};
    }

    // The read list for every record, then, for a family whose model keeps groups of extended information,
    // the lists of its groups 1, 2 and 4.
    void BuildReadList() {
        BlockListSet lists;
        readList_ = device_->Model()->BuildReadList(lists, &request_info_) ? Exchanges(lists) : std::vector<Exchange>{};
        for (const uint32_t group : {1u, 2u, 4u}) {
            ExtendedInfoRequest request;
            request.modelId = device_->Model()->GetFamilyCode();
            request.selector = group;
            request.kind = 1;
            request.state = device_->State();
            BlockListSet groupLists;
            if (device_->Model()->BuildExtendedInfoList(groupLists, &request)) {
                for (Exchange& exchange : Exchanges(groupLists)) {
                    readList_.push_back(std::move(exchange));
                }
            }
        }
    }

    static constexpr uint32_t kSummarySize = 48;
    static constexpr uint32_t kProbeSize = 24;

    ConnectionRecord* connection_;
    std::unique_ptr<DeviceBase> device_;
    Identification identification_;
    std::vector<Exchange> identify_;
    std::vector<Exchange> transfer_;
    std::vector<Exchange> readList_;
    size_t current_ = 0;
    bool ready_ = false;
    bool sameRequest_ = true;
    ByteBuffer reply_;
    ByteBuffer request_;
    ByteBuffer expected_;
    std::vector<uint8_t> about_, information_, memory_, download_, timing_, channel_, summary_, probe_;
    InfoRecordPtr display_;
    void* channels_[1] = {};
    InformationRequest request_info_;
};

} // namespace kx::fuzz
