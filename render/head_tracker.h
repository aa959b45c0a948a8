// Serial IMU head tracker. An IMU on the headphones streams gyroscope packets
// over a serial (Bluetooth) COM port; once per audio block ht_update integrates
// them into the head's orientation, lets a reference follow the head, and
// keeps the head relative to that reference, by which ht_rotate_directions
// turns source directions. In external mode no port is used: the orientation
// comes from ht_set_orientation (another tracker, sliders, a remote page).
//
// One tracker per process: a static ImuTrackerState published through
// serialHeadTracker (null while none is connected); operations without a state
// argument use it and do nothing (or yield zeros) while it is null.
// Threads: ht_update and ht_rotate_directions on the audio callback;
// ht_set_orientation on any other thread (MIDI input, message); ht_get_euler and
// ht_get_orientation anywhere (both read a tear-free copy); ht_connect,
// ht_apply_settings, ht_reset and ht_close on the message thread or a
// background task. What another thread hands to the audio thread (settings,
// an outside orientation, a reset) is taken at the top of the next ht_update,
// so a block runs with one whole set of settings; the audio thread is the only
// writer of what it publishes and never waits for another thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/comport/comport.h"  // CloseCOMDevices, called by the controller on stop
#include "render/ht_handover.h"
#include "render/ht_packet.h"
#include "render/ht_quaternion.h"

typedef struct ImuConnectParams {
    float sample_rate;  // audio rate, Hz (> 0); default 48000
    int block_size;     // samples per ht_update call (> 0); default 480
    int external;       // 1: no serial port, orientation from ht_set_orientation; default 0
    int reserved;       // not read by the tracker; default 10
    int port;           // COM port number 1..64; default 6
} ImuConnectParams;

typedef struct ImuTrackerSettings {
    int enabled;           // 0: tracking off (reference and relative follow the orientation); default 1
    int invert;            // rotate directions by the inverse of the relative orientation; default 1
    int rate;              // IMU output rate, Hz: 1, 2, 5, 10, 20, 50, 100, 200 (else 10 is sent); default 50
    float gyro_scale;      // multiplies the gyroscope reading; default 1.0
    float max_rate;        // deg/s; a faster reading counts as 180 deg/s about its axis; default 1000
    float dead_zone;       // deg/s; a slower reading counts as no rotation; default 1.5
    float max_angle;       // degrees the relative orientation never exceeds; default 180
    float centring_speed;  // deg/s at which the reference follows the head in the window; default 0
    float centring_low;    // degrees, lower edge of the centring window; default 10
    float centring_high;   // degrees, upper edge of the centring window; default 50
    int invert_yaw;        // mirror azimuths in ht_rotate_directions; default 0
    int invert_pitch;      // mirror elevations in ht_rotate_directions; default 0
} ImuTrackerSettings;

typedef struct ImuTrackerState {
    int external;                                     // from ImuConnectParams
    uint8_t slots[HT_PACKET_TYPES][HT_PACKET_DATA];   // last valid packet per type 0x50..0x58
    int update_count;       // ht_update calls with tracking on since the last reset
    int block_count;        // blocks in the current rate-measuring period
    int blocks_per_second;  // the period: round(sample_rate / block_size)
    int gyro_packets;       // gyroscope packets in the current period
    std::atomic<int> packet_rate;  // gyroscope packets in the last complete period (per second)
    float sample_rate;      // Hz
    int block_size;         // samples
    // The settings in force for the current block (the audio thread's copy,
    // taken from settings_in by ht_update):
    int enabled;            // from ImuTrackerSettings
    int rate;               // the IMU rate last sent, Hz; 0 after connect
    int invert;
    float gyro_scale;
    float max_rate;         // deg/s
    float dead_zone;        // deg/s
    float max_angle;        // degrees
    float centring_step;    // degrees per block: block_size × centring_speed / sample_rate
    float centring_low;     // degrees
    float centring_high;    // degrees
    int invert_yaw;
    int invert_pitch;
    float block_time;       // seconds per block: block_size / sample_rate
    float since_packet;     // seconds since the last gyroscope packet
    Quaternion relative;    // the head relative to the reference (audio thread's copy)
    Quaternion orientation; // the integrated or externally set head orientation
    Quaternion reference;   // the orientation the head is measured from
    int port;               // COM port number
    HtQuatBox external_in;  // ht_set_orientation's value, taken by ht_update
    HtQuatBox relative_out; // relative as last published (by ht_update only), read by ht_get_euler
    HtSeqBox<ImuTrackerSettings> settings_in;  // ht_apply_settings's settings, rate as sent;
                                               // taken by ht_update
    std::atomic<int> reset_request;  // 1: ht_reset asked; the next ht_update re-centres
} ImuTrackerState;

// The connected tracker, or null.
extern std::atomic<ImuTrackerState *> serialHeadTracker;

// --- set-up ------------------------------------------------------------------

// Fills params and settings (either may be null) with the defaults. Returns 0.
int ht_default_settings(ImuConnectParams *params, ImuTrackerSettings *settings);

// Zeroes the static state and, unless params->external, opens params->port,
// waits for bytes from the IMU (up to four reads a second apart) and sends it
// the output rate; then publishes serialHeadTracker. Returns 0, or -1 (and
// serialHeadTracker null) for bad arguments, a port that will not open or an
// IMU that sends nothing.
int ht_connect(const ImuConnectParams *params, const ImuTrackerSettings *settings);

// Publishes settings for the state's next ht_update, which takes them whole;
// on a serial tracker a changed rate is first sent to the IMU (ht_set_rate)
// and published as corrected. A null argument does nothing. One thread at a
// time calls it.
void ht_apply_settings(ImuTrackerState *state, const ImuTrackerSettings *settings);

// Sends the IMU's configuration-unlock command, then the output-rate command for
// *rate, 10 ms apart; an unsupported *rate is rewritten to 10. Returns the rate
// write's status (0 or 255).
int ht_set_rate(ImuTrackerState *state, int *rate);

// --- per block ----------------------------------------------------------------

// One block of tracking on the audio thread: takes the settings last applied
// and a pending reset, reads and parses what the IMU sent, integrates the last
// gyroscope rate (zero once no rate packet came for two packet periods of the
// IMU's rate), re-centres the reference and updates the relative orientation.
// Never waits, allocates or prints.
void ht_update(void);

// Turns count source directions (degrees) by the head, as the last ht_update
// left it and with that block's settings: out_azimuth[i] and out_elevation[i]
// from azimuth[i] and elevation[i]; the outputs may be the inputs. Without a
// tracker the directions pass unchanged. On the thread that runs ht_update.
void ht_rotate_directions(const float *azimuth, const float *elevation, int count,
                          float *out_azimuth, float *out_elevation);

// Turns count source directions (degrees) by a head orientation given as yaw
// about z, then pitch about y, then roll about x (degrees), as a tracker whose
// orientation ht_set_orientation set to those angles would turn them (with
// invert on, no mirroring, the reference straight ahead). The outputs may be
// the inputs. Any thread; no state is read.
void ht_turn_directions(float yaw, float pitch, float roll, const float *azimuth, const float *elevation,
                        int count, float *out_azimuth, float *out_elevation);

// --- control and read-out -----------------------------------------------------

// Asks for a re-centring, which the next ht_update makes before its block:
// reference = relative = orientation; update_count and gyro_packets zeroed.
// Any thread. A null state does nothing.
void ht_reset(ImuTrackerState *state);

// External mode with tracking on: the head orientation becomes yaw about z,
// then pitch about y, then roll about x (degrees), taken by the next ht_update.
// With tracking off the next ht_update re-centres anyway; otherwise nothing.
void ht_set_orientation(float yaw, float pitch, float roll);

// Yaw, pitch and roll of the relative orientation in degrees into out[0..2].
// A null state writes nothing.
void ht_get_euler(const ImuTrackerState *state, float out[3]);

// ht_get_euler of the tracker into out[0..2] and its gyroscope packet rate
// (per second) into out[3]; four zeros without a tracker.
void ht_get_orientation(float out[4]);

// --- shut-down ----------------------------------------------------------------

// Closes the tracker's ports (CloseCOMDevices); nothing without a tracker.
// The caller then sets serialHeadTracker to null.
void ht_close(void);
