// The simulated SDK's own names for the places in its memory that it
// fills: the device record's fields, the frame header, the stream record.
// The sim keeps these apart from the tool's map of the same memory
// (src/sdk/sdkmem.h) on purpose: a wrong constant on either side then
// fails a test instead of agreeing with itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simdev {

// The record's head.
constexpr uint32_t kTag = 0x0;         // u32 "IRDV"
constexpr uint32_t kVersion = 0x4;     // u32
constexpr uint32_t kFcnt = 0x8;        // u32 frames produced
constexpr uint32_t kSensW = 0xc;       // u32
constexpr uint32_t kSensH = 0x10;      // u32
constexpr uint32_t kStatus = 0x54;     // u32, one of the status values below
constexpr uint32_t kUnitMode = 0x11c;  // u32, as SetUnitMode set it

constexpr uint32_t kStatusPowered = 1;    // powered, not streaming
constexpr uint32_t kStatusStreaming = 3;  // powered and streaming

// Calibration constants; the structure scan finds some of them.
constexpr uint32_t kShutterRef = 0x120;       // u32 centi-kelvin above 0 C
constexpr uint32_t kShutterRef2 = 0x124;      // u32
constexpr uint32_t kShutterRef3 = 0x128;      // u32
constexpr uint32_t kCal13a = 0x13a;           // u16
constexpr uint32_t kCal142 = 0x142;           // u16
constexpr uint32_t kShutterPeriod = 0x150;    // u32 seconds
constexpr uint32_t kEmissivity = 0x1a0;       // f64
constexpr uint32_t kZeroCelsius = 0x1a8;      // f64 kelvin
constexpr uint32_t kCountsPerKelvin = 0x1b0;  // f64
constexpr uint32_t kCal1b8 = 0x1b8;           // f64
constexpr uint32_t kGammaLead = 0x3c00;       // 1024 bytes of 100 before the curve
constexpr uint32_t kGamma = 0x4000;           // 1024-byte gamma curve

// The words the tool prints at start-up (0x240..0x2b0).
constexpr uint32_t kGrayPtr = 0x240;
constexpr uint32_t kRgbPtr = 0x248;
constexpr uint32_t kDisplaySize = 0x250;  // width | height << 32
constexpr uint32_t kSensorSize = 0x258;   // width | height << 32
constexpr uint32_t kFramePeriod = 0x260;  // microseconds
constexpr uint32_t kFrameTime = 0x268;    // ms since load
constexpr uint32_t kRawp = 0x270;         // the raw frame
constexpr uint32_t kRefCopy = 0x278;      // the reference, as published
constexpr uint32_t kTempMapPtr = 0x280;
constexpr uint32_t kRawBytes = 0x288;
constexpr uint32_t kFrameNo = 0x290;
constexpr uint32_t kPalettePtr = 0x298;
constexpr uint32_t kFps = 0x2a0;
constexpr uint32_t kMagic = 0x2b0;

// The frame header: a 40-byte bitmap information header, then the colour
// table. The device base is the header's address minus kHeader.
constexpr uint32_t kHeader = 0xaf0;
constexpr uint32_t kHeaderBytes = 40;
constexpr uint32_t kColourTable = kHeader + kHeaderBytes;  // 1024 bytes

// Segments and settings.
constexpr uint32_t kIntegration = 0x41340;  // u32 microseconds
constexpr uint32_t kHighGain = 0x41348;     // u32
constexpr uint32_t kNsegs = 0x41554;        // u32
constexpr uint32_t kSegmentBytesField = 0x41558;  // u32
constexpr uint32_t kSegment = 0x4155c;      // u32 segment of the current frame
constexpr uint32_t kAlarm = 0x41560;        // u32 hundredths of a degree
constexpr uint32_t kLow = 0x41564;          // u32 hundredths of a degree
constexpr uint32_t kHigh = 0x41568;         // u32 hundredths of a degree
constexpr uint32_t kSlots = 0x41840;        // 8 pointers
constexpr uint32_t kGainTable = 0x41870;    // nsegs x kSegmentBytes
constexpr uint32_t kNucWords = 0x41880;     // u16 words up to kSmo1
constexpr uint32_t kG1 = 0x54470;           // 16 x u16
constexpr uint32_t kFixedEnd = 0x54490;     // past the last fixed field
constexpr uint32_t kSegmentBytes = 76800;
constexpr uint32_t kMaxSegmentsHeld = 327;  // the record holds the gain maps up to this many
constexpr size_t kMinRecordBytes = 0x60000;

// Correction state and its buffers.
constexpr uint32_t kSmo1 = 0x41ee0;       // u64 frames since the last FFC
constexpr uint32_t kE0buf = 0x41ee8;      // pointer
constexpr uint32_t kRefp = 0x41ef0;       // pointer
constexpr uint32_t kE0acc = 0x41ef8;      // pointer
constexpr uint32_t kE0 = 0x41f00;         // u32 FFC count
constexpr uint32_t kFfcTime = 0x41f04;    // u64 ms since load
constexpr uint32_t kRefMean = 0x41f0c;    // u32
constexpr uint32_t kSmoRecord = 0x41f10;  // pointer
constexpr uint32_t kSmoFrames = 0x41f18;  // u64
constexpr uint32_t kF20 = 0x41f20;        // pointer
constexpr uint32_t kF20Bytes = 0x41f28;   // u64
constexpr uint32_t kF10 = 0x41f30;        // u32 frames since the last FFC
constexpr uint32_t kF3c = 0x41f3c;        // u32 FFC on
constexpr uint32_t kMapBytes = 0x41f40;   // u64
constexpr uint32_t kGainMode = 0x41fd8;   // u32
constexpr uint32_t kSmoothing = 0x41fdc;  // u32
constexpr uint32_t kDenoise = 0x41fe0;    // u32
constexpr uint32_t kPaletteNo = 0x41fe4;  // u32

// The AGC's window, histogram and look-up table.
constexpr uint32_t kHi = 0x4202c;
constexpr uint32_t kLo = 0x42030;
constexpr uint32_t kHist = 0x4204c;  // 1024 bytes
constexpr uint32_t kLut = 0x4284c;   // 1024 bytes
constexpr uint32_t kPixels = 0x47938;
constexpr uint32_t kAgcTime = 0x47944;
constexpr uint32_t kCompOff = 0x47948;
constexpr uint32_t kShift = 0x4794c;
constexpr uint32_t kRawMin = 0x47950;
constexpr uint32_t kRawMax = 0x47954;

}  // namespace simdev

// The stream record a channel-table entry points at.
namespace simstream {
constexpr uint32_t kFrame = 0x2d78;   // u32 frame number
constexpr uint32_t kWidth = 0x2d88;   // u32
constexpr uint32_t kHeight = 0x2d8c;  // u32
constexpr uint32_t kFps = 0x2d90;     // u32
constexpr uint32_t kBytes = 0x2d94;   // u32 bytes of an RGB24 image
constexpr uint32_t kLast = 0x2d98;    // u32
constexpr uint32_t kWords[6] = {kFrame, kWidth, kHeight, kFps, kBytes, kLast};
constexpr size_t kRecordBytes = 0x3000;
}  // namespace simstream
