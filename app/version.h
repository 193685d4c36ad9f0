#pragma once

// Program identity shown in titles, the configuration header and the about box.
namespace zelvo {
inline constexpr char program_name[] = "zelvo_tq_upload";
// The name a person sees: the window's title and the title of its message boxes.
inline constexpr char program_title[] = "Zelvo TQ Upload";
inline constexpr char program_version[] = "2.0.2";
inline constexpr char organisation_name[] = "Zelvo Norwend";
inline constexpr char organisation_domain[] = "zelvo-norwend.invalid";
inline constexpr char application_name[] = "Zelvo TQ upload";
} // namespace zelvo
