#pragma once
// Pinwire: port-level access to the PC parallel ports. Ports are the classic
// I/O addresses (base 378H, 278H or 3BCH; data = base, status = base + 1,
// control = base + 2). On Linux the registers are reached through ppdev
// (/dev/parport0-2 for LPT1-3, or the folder named by PINWIRE_DEVICE_DIR);
// a simulated peer may stand in for a port in tests.
#ifdef __cplusplus
extern "C" {
#endif

// Grants port access: claims every parallel port that can be opened. True
// when at least one port (or a simulated peer) is available.
int InitWinIo(void);
// Ends port access and releases every claimed port.
void Shutdown(void);
// The register's value; 0xFF for a port that is not available.
unsigned char ReadByte(unsigned short port);
// Writes the register; ignored for a port that is not available or read-only.
void WriteByte(unsigned short port, unsigned char value);

#ifdef __cplusplus
}
#endif
