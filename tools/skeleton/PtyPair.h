#pragma once

#include <cstdint>
#include <string>

// A pseudo-terminal pair standing in for a serial cable: the code under test opens the slave end by its
// path as it would a serial port, and a simulated instrument talks through the master end.
namespace kx::tools {

class PtyPair {
public:
    // Opens a new pair with a raw slave (no echo, no line editing, no translation) and a non-blocking
    // master. Throws std::system_error when the system has no pseudo-terminal to give.
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int Master() const { return master_; }
    // A descriptor of the slave held for the pair's lifetime, so that the master keeps working while the
    // code under test closes and reopens the slave path.
    int Slave() const { return slave_; }
    const std::string& SlavePath() const { return slavePath_; }

    // The baud rate the line is set to, as the far end reads it back; 0 when it is none of the standard rates
    // or cannot be read.
    uint32_t LineRate() const;

    // Closes the master: the line hangs up, and everything open on the slave sees the hang-up.
    void CloseMaster();
    bool MasterOpen() const { return master_ >= 0; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

} // namespace kx::tools
