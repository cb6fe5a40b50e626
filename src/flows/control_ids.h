#pragma once

// The controls of the password dialog by their ids, as the UI port names them.

namespace kxra::flows::control {

inline constexpr int Title = 0; // the window title (not a control of its own)
inline constexpr int Status = 1116;
inline constexpr int Row1Label = 1098;
inline constexpr int Password = 1090;
inline constexpr int Row2Label = 1097;
inline constexpr int Row2Edit = 1110; // hint (read-only) or password confirmation
inline constexpr int Row3Label = 1094;
inline constexpr int Row3Edit = 1087; // new password or hint
inline constexpr int Row4Label = 1112;
inline constexpr int Row4Edit = 1088; // new password confirmation
inline constexpr int Row5Label = 1111;
inline constexpr int Row5Edit = 1089; // new hint
inline constexpr int Ok = 1091;
inline constexpr int Cancel = 2;
inline constexpr int ChangeButton = 1092; // "Change Password" / "Pin-code unlock" / "Back"
inline constexpr int Option = 1030;
inline constexpr int AutoRun = 1031;
inline constexpr int UserFormat = 1100;
inline constexpr int RemoveSafely = 1190;
inline constexpr int AutoLoginSetup = 1043;
inline constexpr int CancelAutoLogin = 1084;
inline constexpr int AntivirusOff = 1044;
inline constexpr int RegisterCaseText = 1169;
inline constexpr int RegisterPolicyText = 1185;
inline constexpr int ChangePolicyLabel = 1020;
inline constexpr int ChangeCaseText = 1168;
inline constexpr int ChangePolicyText = 1184;

} // namespace kxra::flows::control
