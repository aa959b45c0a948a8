// How far below its fundamental a harmonic can lie before it is heard: per
// harmonic 2..7 a level in dB over 101 frequencies from 20 Hz to 12 kHz. The
// perceptual distortion curves divide each harmonic by it.
#pragma once

class AudibilityThreshold
{
public:
    static constexpr int kPoints = 101;
    static constexpr int kFirstHarmonic = 2;
    static constexpr int kLastHarmonic = 7;

    // Frequency i (0..100) of the table: 20 x 600^(i/100) Hz, whole hertz.
    static float frequencyHz(int i);
    // The threshold of harmonic (2..7, held there) at table frequency i (held to 0..100), dB.
    static float levelDb(int harmonic, int i);
    // The threshold at the table frequency nearest to frequency (in log
    // frequency); a frequency that is not a positive number takes the first.
    static float levelAtDb(int harmonic, float frequency);
};
