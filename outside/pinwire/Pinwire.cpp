/*
 * Maps reads and writes of parallel port addresses to ppdev requests or to an attached simulated
 * peer. InitWinIo opens and claims the devices, ReadByte and WriteByte find the port by address,
 * and Shutdown gives the devices back. All of them share g_ports, where a descriptor of -1 means
 * not claimed. A peer takes precedence over a descriptor.
 */
#include "outside/pinwire/Pinwire.h"
#include "platform/core/ExportGuard.h"
#include "platform/core/FileSystem.h"
#include "outside/pinwire/SimulatedParallelPeer.h"

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// LPT1-LPT3 and the ppdev device that stands for each.
struct Port {
    unsigned short base;
    const char* device;
    int fd = -1;
    pinwire::SimulatedParallelPeer* peer = nullptr;
};

std::array<Port, 3> g_ports = {{{0x378, "parport0"}, {0x278, "parport1"}, {0x3BC, "parport2"}}};

std::string DeviceFolder() {
    std::string dir = kiv::SysGetEnv("PINWIRE_DEVICE_DIR");
    return dir.empty() ? std::string("/dev") : dir;
}

// A port covers three addresses from its base: 0x37A gives the 0x378 entry with offset 2. offset
// is left as it was when nothing matches.
Port* FindPort(unsigned short port, int& offset) {
    for (Port& p : g_ports) {
        if (port >= p.base && port <= p.base + 2) {
            offset = port - p.base;
            return &p;
        }
    }
    return nullptr;
}

// Resetting the descriptor makes a second call do nothing, so Shutdown may be repeated or run
// before InitWinIo.
void Release(Port& p) {
    if (p.fd < 0) return;
    ::ioctl(p.fd, PPRELEASE);
    ::close(p.fd);
    p.fd = -1;
}

} // namespace

namespace pinwire {

void PinwireAttachPeer(unsigned short base, SimulatedParallelPeer* peer) {
    for (Port& p : g_ports)
        if (p.base == base) p.peer = peer;
}

} // namespace pinwire

extern "C" {

// May be called again: a port already claimed keeps its descriptor and still counts as available.
// A port that cannot be opened or claimed is passed over, so one missing device does not hide the
// others.
int InitWinIo(void) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        bool any = false;
        for (Port& p : g_ports) {
            if (p.peer) {
                any = true;
                continue;
            }
            if (p.fd >= 0) {
                any = true;
                continue;
            }
            std::string path = DeviceFolder() + "/" + p.device;
            int fd = kiv::SysOpen(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
            if (fd < 0) continue;
            if (::ioctl(fd, PPCLAIM) != 0) {
                ::close(fd);
                continue;
            }
            int mode = IEEE1284_MODE_COMPAT;
            ::ioctl(fd, PPSETMODE, &mode);
            p.fd = fd;
            any = true;
        }
        return any ? 1 : 0;
    });
}

// Peers stay attached; only PinwireAttachPeer changes them.
void Shutdown(void) {
    kiv::GuardedCall(__func__, [&] {
        for (Port& p : g_ports)
            Release(p);
    });
}

unsigned char ReadByte(unsigned short port) {
    return kiv::GuardedCall(__func__, static_cast<unsigned char>(0xFF), [&]() -> unsigned char {
        int offset = 0;
        Port* p = FindPort(port, offset);
        if (!p) return 0xFF;
        if (p->peer) return p->peer->ReadRegister(offset);
        if (p->fd < 0) return 0xFF;
        unsigned char value = 0xFF;
        // Indexed by the register offset, so the order must stay data, status, control.
        static const unsigned long kRequests[] = {PPRDATA, PPRSTATUS, PPRCONTROL};
        if (::ioctl(p->fd, kRequests[offset], &value) != 0) return 0xFF;
        return value;
    });
}

void WriteByte(unsigned short port, unsigned char value) {
    kiv::GuardedCall(__func__, [&] {
        int offset = 0;
        Port* p = FindPort(port, offset);
        if (!p) return;
        if (p->peer) {
            p->peer->WriteRegister(offset, value);
            return;
        }
        if (p->fd < 0) return;
        // Offset 1, the status register, matches neither branch, so a write to it is dropped.
        if (offset == 0)
            ::ioctl(p->fd, PPWDATA, &value);
        else if (offset == 2)
            ::ioctl(p->fd, PPWCONTROL, &value);
    });
}

} // extern "C"
