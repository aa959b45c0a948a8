// Message framing on the socket between the stand-in driver and a simulated device.
#include "platform/ftd2xx/zeq_ft_wire.h"

#include <sys/socket.h>
#include <cerrno>
#include <cstring>

int zeq_wire_send(int fd, int type, const uint8_t *payload, size_t length)
{
    // A longer payload would not fit the 16-bit length field or the message buffer.
    if (length > ZEQ_WIRE_MAX_PAYLOAD)
        return -1;
    uint8_t message[ZEQ_WIRE_HEADER + ZEQ_WIRE_MAX_PAYLOAD];
    zeq_wire_header(message, type, length);
    if (length > 0)
        std::memcpy(message + ZEQ_WIRE_HEADER, payload, length);
    size_t total = ZEQ_WIRE_HEADER + length;
    size_t sent = 0;
    // A stream socket may take part of the message, so the rest is sent until all is out.
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process.
    while (sent < total) {
        ssize_t n = send(fd, message + sent, total - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        sent += (size_t)n;
    }
    return 0;
}

int zeq_wire_receive(int fd, zeq_wire_reader *reader)
{
    // Moves the unread tail to the front, which invalidates payload pointers handed out earlier.
    if (reader->consumed > 0) {
        std::memmove(reader->buffer, reader->buffer + reader->consumed, reader->fill - reader->consumed);
        reader->fill -= reader->consumed;
        reader->consumed = 0;
    }
    size_t room = sizeof reader->buffer - reader->fill;
    // With no room recv would return 0, which reads as a closed peer. Taking out all whole
    // messages before each receive avoids this, as the buffer holds the largest one.
    if (room == 0)
        return -1;
    for (;;) {
        ssize_t n = recv(fd, reader->buffer + reader->fill, room, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return (errno == EAGAIN || errno == EWOULDBLOCK) ? -2 : -1;
        reader->fill += (size_t)n;
        return (int)n;
    }
}

int zeq_wire_next(zeq_wire_reader *reader, int *type, const uint8_t **payload, size_t *length)
{
    size_t held = reader->fill - reader->consumed;
    const uint8_t *p = reader->buffer + reader->consumed;
    if (held < ZEQ_WIRE_HEADER)
        return 0;
    // Low byte first: 00 01 means 256, so 259 bytes must be held.
    size_t n = (size_t)p[1] | ((size_t)p[2] << 8);
    if (held < ZEQ_WIRE_HEADER + n)
        return 0;
    *type = p[0];
    *payload = p + ZEQ_WIRE_HEADER;
    *length = n;
    reader->consumed += ZEQ_WIRE_HEADER + n;
    return 1;
}
