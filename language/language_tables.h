// Constant tables of the template language: built-in functions, operator symbols, result
// kinds, block keywords with their nesting matrix, and the language identifiers.
#pragma once

#include <zovrtf/udf_list.h>

#include "platform/char_class.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zov {

// ---- Result kinds ----

/// A (value, name) pair of a catalogue table.
struct TZovIdentMapEntry {
    int32_t Value;
    std::u16string_view Name;
};

/// The names of the result kinds; nothing in the engine looks them up.
inline constexpr std::array<TZovIdentMapEntry, 4> ZovUDFResultTypeIDs{{
    {static_cast<int32_t>(udfrNil), u"udfrNil"},
    {static_cast<int32_t>(udfrTZovReportVariable), u"udfrTZovReportVariable"},
    {static_cast<int32_t>(udfrTPicture), u"udfrTPicture"},
    {static_cast<int32_t>(udfrTMemoryStream), u"udfrTMemoryStream"},
}};
// Hosts keep result kinds as these numbers.
static_assert(sizeof(TZovUDFResultType) == 1 && static_cast<int>(udfrNil) == 0 &&
              static_cast<int>(udfrTZovReportVariable) == 1 &&
              static_cast<int>(udfrTPicture) == 2 && static_cast<int>(udfrTMemoryStream) == 3);

// ---- Built-in functions ----

/// Function numbers of the built-in functions; each is -(its row position + 1).
inline constexpr int32_t zovfnSUM = -1;
inline constexpr int32_t zovfnCTN = -2;
inline constexpr int32_t zovfnCTS = -3;
inline constexpr int32_t zovfnVAR = -4;
inline constexpr int32_t zovfnSYS_AND = -5;
inline constexpr int32_t zovfnSYS_OR = -6;
inline constexpr int32_t zovfnSYS_LTEQ = -7;
inline constexpr int32_t zovfnSYS_GTEQ = -8;
inline constexpr int32_t zovfnSYS_NOTEQ = -9;
inline constexpr int32_t zovfnSYS_UMINUS = -10;
inline constexpr int32_t zovfnSYS_UPLUS = -11;
inline constexpr int32_t zovfnSYS_NOT = -12;
inline constexpr int32_t zovfnSYS_MULT = -13;
inline constexpr int32_t zovfnSYS_DIV = -14;
inline constexpr int32_t zovfnSYS_PERCENT = -15;
inline constexpr int32_t zovfnSYS_ADD = -16;
inline constexpr int32_t zovfnSYS_SUB = -17;
inline constexpr int32_t zovfnSYS_GT = -18;
inline constexpr int32_t zovfnSYS_LT = -19;
inline constexpr int32_t zovfnIF = -20;
inline constexpr int32_t zovfnWHILE = -21;
/// The nameless call "(X)", whose value is its argument.
inline constexpr int32_t zovfnBRACKETS = -22;
inline constexpr int32_t zovfnSYS_EQ = -23;
inline constexpr int32_t zovfnSET = -24;
inline constexpr int32_t zovfnTRIM = -25;
inline constexpr int32_t zovfnMID = -26;
inline constexpr int32_t zovfnSUBSTR = -27;
inline constexpr int32_t zovfnCOPY = -28;
inline constexpr int32_t zovfnUPPER = -29;
inline constexpr int32_t zovfnLOWER = -30;
inline constexpr int32_t zovfnSTR = -31;
inline constexpr int32_t zovfnVAL = -32;
inline constexpr int32_t zovfnEOF = -33;
inline constexpr int32_t zovfnBOF = -34;
inline constexpr int32_t zovfnNEXT = -35;
inline constexpr int32_t zovfnPRIOR = -36;
inline constexpr int32_t zovfnFIRST = -37;
inline constexpr int32_t zovfnLAST = -38;
inline constexpr int32_t zovfnINT = -39;
inline constexpr int32_t zovfnFRAC = -40;
inline constexpr int32_t zovfnROUND = -41;
inline constexpr int32_t zovfnNOW = -42;
inline constexpr int32_t zovfnDATE = -43;
inline constexpr int32_t zovfnTIME = -44;
inline constexpr int32_t zovfnDATETOSTR = -45;
inline constexpr int32_t zovfnDATETIMETOSTR = -46;
inline constexpr int32_t zovfnTIMETOSTR = -47;
inline constexpr int32_t zovfnSTRTODATE = -48;
inline constexpr int32_t zovfnSTRTODATETIME = -49;
inline constexpr int32_t zovfnSTRTOTIME = -50;
inline constexpr int32_t zovfnYEAR = -51;
inline constexpr int32_t zovfnMONTH = -52;
inline constexpr int32_t zovfnDAY = -53;
inline constexpr int32_t zovfnSYEAR = -54;
inline constexpr int32_t zovfnSMONTH = -55;
inline constexpr int32_t zovfnSDAY = -56;
inline constexpr int32_t zovfnDTOS = -57;
inline constexpr int32_t zovfnSTOD = -58;
inline constexpr int32_t zovfnFORMATFLOAT = -59;
inline constexpr int32_t zovfnPOWER = -60;
inline constexpr int32_t zovfnINTPOWER = -61;
inline constexpr int32_t zovfnIIF = -62;
inline constexpr int32_t zovfnELSIF = -63;
inline constexpr int32_t zovfnPOS = -64;
inline constexpr int32_t zovfnSYS_LET = -65;
inline constexpr int32_t zovfnSYS_IIF_TEST = -66;
inline constexpr int32_t zovfnSYS_IIF_TRUE = -67;
inline constexpr int32_t zovfnSYS_IIF_FALSE = -68;

/// One built-in function: number, upper-case template name, argument counts and result kind.
struct TZOVBaseFunctionIDs {
    int32_t id;
    std::u16string_view name;
    int32_t argmin;
    int32_t argmax;
    TZovUDFResultType ResultType;
};

/// The built-in functions; the row at position i has id -(i + 1).
inline constexpr std::array<TZOVBaseFunctionIDs, 68> ZovBaseFunctionsArr{{
    {zovfnSUM, u"SUM", 2, 3, udfrNil},
    {zovfnCTN, u"CTN", 2, 3, udfrNil},
    {zovfnCTS, u"CTS", 2, 3, udfrNil},
    {zovfnVAR, u"VAR", 1, 10000, udfrNil},
    {zovfnSYS_AND, u"SYS_AND", 2, 2, udfrTZovReportVariable},
    {zovfnSYS_OR, u"SYS_OR", 2, 2, udfrTZovReportVariable},
    {zovfnSYS_LTEQ, u"SYS_LTEQ", 2, 2, udfrTZovReportVariable},
    {zovfnSYS_GTEQ, u"SYS_GTEQ", 2, 2, udfrTZovReportVariable},
    {zovfnSYS_NOTEQ, u"SYS_NOTEQ", 2, 2, udfrTZovReportVariable},
    {zovfnSYS_UMINUS, u"SYS_UMINUS", 1, 1, udfrTZovReportVariable},
    {zovfnSYS_UPLUS, u"SYS_UPLUS", 1, 1, udfrTZovReportVariable},
    {zovfnSYS_NOT, u"SYS_NOT", 1, 1, udfrTZovReportVariable},
    {zovfnSYS_MULT, u"SYS_MULT", 2, 2, udfrTZovReportVariable},
    {zovfnSYS_DIV, u"SYS_DIV", 2, 2, udfrTZovReportVariable},
    {zovfnSYS_PERCENT, u"SYS_PERCENT", 2, 2, udfrTZovReportVariable},
    {zovfnSYS_ADD, u"SYS_ADD", 2, 2, udfrTZovReportVariable},
    {zovfnSYS_SUB, u"SYS_SUB", 2, 2, udfrTZovReportVariable},
    {zovfnSYS_GT, u"SYS_GT", 2, 2, udfrTZovReportVariable},
    {zovfnSYS_LT, u"SYS_LT", 2, 2, udfrTZovReportVariable},
    {zovfnIF, u"IF", 1, 1, udfrTZovReportVariable},
    {zovfnWHILE, u"WHILE", 1, 1, udfrTZovReportVariable},
    {zovfnBRACKETS, u"", 1, 1, udfrTZovReportVariable},
    {zovfnSYS_EQ, u"SYS_EQ", 2, 2, udfrTZovReportVariable},
    {zovfnSET, u"SET", 2, 2, udfrNil},
    {zovfnTRIM, u"TRIM", 1, 1, udfrTZovReportVariable},
    {zovfnMID, u"MID", 2, 3, udfrTZovReportVariable},
    {zovfnSUBSTR, u"SUBSTR", 2, 3, udfrTZovReportVariable},
    {zovfnCOPY, u"COPY", 2, 3, udfrTZovReportVariable},
    {zovfnUPPER, u"UPPER", 1, 1, udfrTZovReportVariable},
    {zovfnLOWER, u"LOWER", 1, 1, udfrTZovReportVariable},
    {zovfnSTR, u"STR", 1, 3, udfrTZovReportVariable},
    {zovfnVAL, u"VAL", 1, 1, udfrTZovReportVariable},
    {zovfnEOF, u"EOF", 1, 1, udfrTZovReportVariable},
    {zovfnBOF, u"BOF", 1, 1, udfrTZovReportVariable},
    {zovfnNEXT, u"NEXT", 1, 1, udfrNil},
    {zovfnPRIOR, u"PRIOR", 1, 1, udfrNil},
    {zovfnFIRST, u"FIRST", 1, 1, udfrNil},
    {zovfnLAST, u"LAST", 1, 1, udfrNil},
    {zovfnINT, u"INT", 1, 1, udfrTZovReportVariable},
    {zovfnFRAC, u"FRAC", 1, 1, udfrTZovReportVariable},
    {zovfnROUND, u"ROUND", 1, 2, udfrTZovReportVariable},
    {zovfnNOW, u"NOW", 0, 0, udfrTZovReportVariable},
    {zovfnDATE, u"DATE", 0, 0, udfrTZovReportVariable},
    {zovfnTIME, u"TIME", 0, 0, udfrTZovReportVariable},
    {zovfnDATETOSTR, u"DATETOSTR", 1, 1, udfrTZovReportVariable},
    {zovfnDATETIMETOSTR, u"DATETIMETOSTR", 1, 1, udfrTZovReportVariable},
    {zovfnTIMETOSTR, u"TIMETOSTR", 1, 1, udfrTZovReportVariable},
    {zovfnSTRTODATE, u"STRTODATE", 1, 1, udfrTZovReportVariable},
    {zovfnSTRTODATETIME, u"STRTODATETIME", 1, 1, udfrTZovReportVariable},
    {zovfnSTRTOTIME, u"STRTOTIME", 1, 1, udfrTZovReportVariable},
    {zovfnYEAR, u"YEAR", 1, 1, udfrTZovReportVariable},
    {zovfnMONTH, u"MONTH", 1, 1, udfrTZovReportVariable},
    {zovfnDAY, u"DAY", 1, 1, udfrTZovReportVariable},
    {zovfnSYEAR, u"SYEAR", 1, 1, udfrTZovReportVariable},
    {zovfnSMONTH, u"SMONTH", 1, 1, udfrTZovReportVariable},
    {zovfnSDAY, u"SDAY", 1, 1, udfrTZovReportVariable},
    {zovfnDTOS, u"DTOS", 1, 1, udfrTZovReportVariable},
    {zovfnSTOD, u"STOD", 1, 1, udfrTZovReportVariable},
    {zovfnFORMATFLOAT, u"FORMATFLOAT", 2, 2, udfrTZovReportVariable},
    {zovfnPOWER, u"POWER", 2, 2, udfrTZovReportVariable},
    {zovfnINTPOWER, u"INTPOWER", 2, 2, udfrTZovReportVariable},
    // Rewritten by the expression converter into the three SYS_IIF rows below.
    {zovfnIIF, u"IIF", 3, 3, udfrTZovReportVariable},
    {zovfnELSIF, u"ELSIF", 1, 1, udfrTZovReportVariable},
    {zovfnPOS, u"POS", 2, 2, udfrTZovReportVariable},
    {zovfnSYS_LET, u"SYS_LET", 2, 2, udfrNil},
    {zovfnSYS_IIF_TEST, u"SYS_IIF_TEST", 1, 1, udfrTZovReportVariable},
    {zovfnSYS_IIF_TRUE, u"SYS_IIF_TRUE", 1, 1, udfrTZovReportVariable},
    {zovfnSYS_IIF_FALSE, u"SYS_IIF_FALSE", 1, 1, udfrTZovReportVariable},
}};

// ---- Operators ----

/// An (index, text) pair of the operator tables.
struct TZovOperatorID {
    int32_t index;
    std::u16string_view text;
};

/// Operator symbols; "u-" and "u+" are the unary signs as the converter marks them.
inline constexpr std::array<TZovOperatorID, 19> ZovMathIDs{{
    {0, u"&&"}, {1, u"||"}, {2, u"<="}, {3, u"=>"}, {4, u">="},  {5, u"<>"}, {6, u"!="},
    {7, u"u-"}, {8, u"u+"}, {9, u"!"},  {10, u"*"}, {11, u"/"},  {12, u"%"}, {13, u"+"},
    {14, u"-"}, {15, u">"}, {16, u"<"}, {17, u"="}, {18, u":="},
}};

/// The system function that each operator index turns into.
inline constexpr std::array<TZovOperatorID, 19> ZovSysIDs{{
    {0, u"SYS_AND"},   {1, u"SYS_OR"},    {2, u"SYS_LTEQ"},     {3, u"SYS_GTEQ"},  {4, u"SYS_GTEQ"},
    {5, u"SYS_NOTEQ"}, {6, u"SYS_NOTEQ"}, {7, u"SYS_UMINUS"},   {8, u"SYS_UPLUS"}, {9, u"SYS_NOT"},
    {10, u"SYS_MULT"}, {11, u"SYS_DIV"},  {12, u"SYS_PERCENT"}, {13, u"SYS_ADD"},  {14, u"SYS_SUB"},
    {15, u"SYS_GT"},   {16, u"SYS_LT"},   {17, u"SYS_EQ"},      {18, u"SYS_LET"},
}};

// ---- Block keywords ----

/// Identifiers of the block keywords; a scan level records the one that opened it.
inline constexpr int32_t zovlngScan = 0;
inline constexpr int32_t zovlngScanEntry = 1;
inline constexpr int32_t zovlngScanFooter = 2;
inline constexpr int32_t zovlngEndScan = 3;
inline constexpr int32_t zovlngIf = 4;
inline constexpr int32_t zovlngElse = 5;
inline constexpr int32_t zovlngEndIf = 6;
inline constexpr int32_t zovlngElsIf = 7;

/// [block that opened the innermost level][keyword being compiled]: true when allowed there.
inline constexpr std::array<std::array<bool, 8>, 8> ZovBaseLangControl{{
    //  Scan  Entry  Footer EndScan If    Else   EndIf  ElsIf
    {true, true, true, true, true, false, false, false},   // Scan
    {true, false, true, true, true, false, false, false},  // ScanEntry
    {true, false, false, true, true, false, false, false}, // ScanFooter
    {true, false, false, true, true, true, true, true},    // EndScan
    {true, false, false, false, true, true, true, true},   // If
    {true, false, false, false, true, false, true, false}, // Else
    {true, true, true, true, true, true, true, false},     // EndIf
    {true, false, false, false, true, true, true, true},   // ElsIf
}};
// The keyword identifiers are the rows and columns of the table, in its order.
static_assert(zovlngScan == 0 && zovlngScanEntry == 1 && zovlngScanFooter == 2 &&
              zovlngEndScan == 3 && zovlngIf == 4 && zovlngElse == 5 && zovlngEndIf == 6 &&
              zovlngElsIf == 7 && ZovBaseLangControl.size() == zovlngElsIf + 1);

// ---- Languages ----

/// Language constants and their Windows language identifiers, sorted by name regardless of
/// ASCII case; nothing in the engine looks them up.
inline constexpr std::array<TZovIdentMapEntry, 173> ZovLanguageIDs{{
    {1078, u"wdAfrikaans"},
    {1052, u"wdAlbanian"},
    {1025, u"wdArabic"},
    {5121, u"wdArabicAlgeria"},
    {15361, u"wdArabicBahrain"},
    {3073, u"wdArabicEgypt"},
    {2049, u"wdArabicIraq"},
    {11265, u"wdArabicJordan"},
    {13313, u"wdArabicKuwait"},
    {12289, u"wdArabicLebanon"},
    {4097, u"wdArabicLibya"},
    {6145, u"wdArabicMorocco"},
    {8193, u"wdArabicOman"},
    {16385, u"wdArabicQatar"},
    {10241, u"wdArabicSyria"},
    {7169, u"wdArabicTunisia"},
    {14337, u"wdArabicUAE"},
    {9217, u"wdArabicYemen"},
    {1067, u"wdArmenian"},
    {1101, u"wdAssamese"},
    {2092, u"wdAzeriCyrillic"},
    {1068, u"wdAzeriLatin"},
    {1069, u"wdBasque"},
    {2067, u"wdBelgianDutch"},
    {2060, u"wdBelgianFrench"},
    {1093, u"wdBengali"},
    {1046, u"wdBrazilianPortuguese"},
    {1026, u"wdBulgarian"},
    {1109, u"wdBurmese"},
    {1059, u"wdByelorussian"},
    {1027, u"wdCatalan"},
    {3076, u"wdChineseHongKong"},
    {5124, u"wdChineseMacao"},
    {4100, u"wdChineseSingapore"},
    {1050, u"wdCroatian"},
    {1029, u"wdCzech"},
    {1030, u"wdDanish"},
    {1043, u"wdDutch"},
    {3081, u"wdEnglishAUS"},
    {10249, u"wdEnglishBelize"},
    {4105, u"wdEnglishCanadian"},
    {9225, u"wdEnglishCaribbean"},
    {6153, u"wdEnglishIreland"},
    {8201, u"wdEnglishJamaica"},
    {5129, u"wdEnglishNewZealand"},
    {13321, u"wdEnglishPhilippines"},
    {7177, u"wdEnglishSouthAfrica"},
    {11273, u"wdEnglishTrinidad"},
    {2057, u"wdEnglishUK"},
    {1033, u"wdEnglishUS"},
    {12297, u"wdEnglishZimbabwe"},
    {1061, u"wdEstonian"},
    {1080, u"wdFaeroese"},
    {1065, u"wdFarsi"},
    {1035, u"wdFinnish"},
    {1036, u"wdFrench"},
    {11276, u"wdFrenchCameroon"},
    {3084, u"wdFrenchCanadian"},
    {12300, u"wdFrenchCotedIvoire"},
    {5132, u"wdFrenchLuxembourg"},
    {13324, u"wdFrenchMali"},
    {6156, u"wdFrenchMonaco"},
    {8204, u"wdFrenchReunion"},
    {10252, u"wdFrenchSenegal"},
    {7180, u"wdFrenchWestIndies"},
    {9228, u"wdFrenchZaire"},
    {1122, u"wdFrisianNetherlands"},
    {2108, u"wdGaelicIreland"},
    {1084, u"wdGaelicScotland"},
    {1110, u"wdGalician"},
    {1079, u"wdGeorgian"},
    {1031, u"wdGerman"},
    {3079, u"wdGermanAustria"},
    {5127, u"wdGermanLiechtenstein"},
    {4103, u"wdGermanLuxembourg"},
    {1032, u"wdGreek"},
    {1095, u"wdGujarati"},
    {1037, u"wdHebrew"},
    {1081, u"wdHindi"},
    {1038, u"wdHungarian"},
    {1039, u"wdIcelandic"},
    {1057, u"wdIndonesian"},
    {1040, u"wdItalian"},
    {1041, u"wdJapanese"},
    {1099, u"wdKannada"},
    {1120, u"wdKashmiri"},
    {1087, u"wdKazakh"},
    {1107, u"wdKhmer"},
    {1088, u"wdKirghiz"},
    {1111, u"wdKonkani"},
    {1042, u"wdKorean"},
    {0, u"wdLanguageNone"},
    {1108, u"wdLao"},
    {1062, u"wdLatvian"},
    {1063, u"wdLithuanian"},
    {1071, u"wdMacedonian"},
    {1100, u"wdMalayalam"},
    {2110, u"wdMalayBruneiDarussalam"},
    {1086, u"wdMalaysian"},
    {1082, u"wdMaltese"},
    {1112, u"wdManipuri"},
    {1102, u"wdMarathi"},
    {2058, u"wdMexicanSpanish"},
    {1104, u"wdMongolian"},
    {1121, u"wdNepali"},
    {1024, u"wdNoProofing"},
    {1044, u"wdNorwegianBokmol"},
    {2068, u"wdNorwegianNynorsk"},
    {1096, u"wdOriya"},
    {1045, u"wdPolish"},
    {2070, u"wdPortuguese"},
    {1094, u"wdPunjabi"},
    {1047, u"wdRhaetoRomanic"},
    {1048, u"wdRomanian"},
    {2072, u"wdRomanianMoldova"},
    {1049, u"wdRussian"},
    {2073, u"wdRussianMoldova"},
    {1083, u"wdSamiLappish"},
    {1103, u"wdSanskrit"},
    {3098, u"wdSerbianCyrillic"},
    {2074, u"wdSerbianLatin"},
    {1072, u"wdSesotho"},
    {2052, u"wdSimplifiedChinese"},
    {1113, u"wdSindhi"},
    {1051, u"wdSlovak"},
    {1060, u"wdSlovenian"},
    {1070, u"wdSorbian"},
    {1034, u"wdSpanish"},
    {11274, u"wdSpanishArgentina"},
    {16394, u"wdSpanishBolivia"},
    {13322, u"wdSpanishChile"},
    {9226, u"wdSpanishColombia"},
    {5130, u"wdSpanishCostaRica"},
    {7178, u"wdSpanishDominicanRepublic"},
    {12298, u"wdSpanishEcuador"},
    {17418, u"wdSpanishElSalvador"},
    {4106, u"wdSpanishGuatemala"},
    {18442, u"wdSpanishHonduras"},
    {3082, u"wdSpanishModernSort"},
    {19466, u"wdSpanishNicaragua"},
    {6154, u"wdSpanishPanama"},
    {15370, u"wdSpanishParaguay"},
    {10250, u"wdSpanishPeru"},
    {20490, u"wdSpanishPuertoRico"},
    {14346, u"wdSpanishUruguay"},
    {8202, u"wdSpanishVenezuela"},
    {1072, u"wdSutu"},
    {1089, u"wdSwahili"},
    {1053, u"wdSwedish"},
    {2077, u"wdSwedishFinland"},
    {4108, u"wdSwissFrench"},
    {2055, u"wdSwissGerman"},
    {2064, u"wdSwissItalian"},
    {1064, u"wdTajik"},
    {1097, u"wdTamil"},
    {1092, u"wdTatar"},
    {1098, u"wdTelugu"},
    {1054, u"wdThai"},
    {1105, u"wdTibetan"},
    {1028, u"wdTraditionalChinese"},
    {1073, u"wdTsonga"},
    {1074, u"wdTswana"},
    {1055, u"wdTurkish"},
    {1090, u"wdTurkmen"},
    {1058, u"wdUkrainian"},
    {1056, u"wdUrdu"},
    {2115, u"wdUzbekCyrillic"},
    {1091, u"wdUzbekLatin"},
    {1075, u"wdVenda"},
    {1066, u"wdVietnamese"},
    {1106, u"wdWelsh"},
    {1076, u"wdXhosa"},
    {1077, u"wdZulu"},
}};

// ---- Compile-time checks ----

namespace language_detail {

/// Three-way comparison without regard to ASCII case.
constexpr int CompareNoCase(std::u16string_view a, std::u16string_view b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const char16_t x = ToUpperAscii(a[i]), y = ToUpperAscii(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

constexpr bool FunctionPositionsHold() {
    for (std::size_t i = 0; i < ZovBaseFunctionsArr.size(); ++i) {
        if (ZovBaseFunctionsArr[i].id != -static_cast<int32_t>(i + 1)) return false;
    }
    return true;
}

constexpr bool FunctionNamesUpperAndDistinct() {
    for (std::size_t i = 0; i < ZovBaseFunctionsArr.size(); ++i) {
        const auto name = ZovBaseFunctionsArr[i].name;
        for (char16_t c : name) {
            if (c != ToUpperAscii(c)) return false;
        }
        for (std::size_t j = i + 1; j < ZovBaseFunctionsArr.size(); ++j) {
            if (ZovBaseFunctionsArr[j].name == name) return false;
        }
    }
    return true;
}

constexpr bool FunctionCountsOrdered() {
    for (const auto& row : ZovBaseFunctionsArr) {
        if (row.argmin < 0 || row.argmin > row.argmax) return false;
    }
    return true;
}

template <std::size_t N>
constexpr bool IndexesArePositions(const std::array<TZovOperatorID, N>& table) {
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i].index != static_cast<int32_t>(i)) return false;
    }
    return true;
}

constexpr bool SymbolsDistinct() {
    for (std::size_t i = 0; i < ZovMathIDs.size(); ++i) {
        for (std::size_t j = i + 1; j < ZovMathIDs.size(); ++j) {
            if (CompareNoCase(ZovMathIDs[i].text, ZovMathIDs[j].text) == 0) return false;
        }
    }
    return true;
}

constexpr bool SystemNamesAreFunctions() {
    for (const auto& sys : ZovSysIDs) {
        bool found = false;
        for (const auto& row : ZovBaseFunctionsArr)
            found = found || row.name == sys.text;
        if (!found) return false;
    }
    return true;
}

constexpr bool ScanAndIfOpenAnywhere() {
    for (const auto& row : ZovBaseLangControl) {
        if (!row[zovlngScan] || !row[zovlngIf]) return false;
    }
    return true;
}

constexpr bool LanguagesSorted() {
    for (std::size_t i = 1; i < ZovLanguageIDs.size(); ++i) {
        if (CompareNoCase(ZovLanguageIDs[i - 1].Name, ZovLanguageIDs[i].Name) >= 0) return false;
    }
    return true;
}

constexpr bool ResultTypeIDsMatch() {
    for (std::size_t i = 0; i < ZovUDFResultTypeIDs.size(); ++i) {
        if (ZovUDFResultTypeIDs[i].Value != static_cast<int32_t>(i)) return false;
    }
    return true;
}

} // namespace language_detail

static_assert(language_detail::FunctionPositionsHold(), "row i must carry id -(i + 1)");
static_assert(language_detail::FunctionNamesUpperAndDistinct());
static_assert(language_detail::FunctionCountsOrdered());
static_assert(ZovBaseFunctionsArr[-zovfnBRACKETS - 1].name.empty());
static_assert(language_detail::IndexesArePositions(ZovMathIDs));
static_assert(language_detail::IndexesArePositions(ZovSysIDs));
static_assert(language_detail::SymbolsDistinct());
static_assert(language_detail::SystemNamesAreFunctions());
static_assert(language_detail::ScanAndIfOpenAnywhere());
static_assert(language_detail::LanguagesSorted(), "bisection relies on the order");
static_assert(language_detail::ResultTypeIDsMatch());
// The tables end where their lists end (a short list would leave empty rows at the end).
static_assert(ZovBaseFunctionsArr.back().name == u"SYS_IIF_FALSE");
static_assert(ZovLanguageIDs.front().Name == u"wdAfrikaans" &&
              ZovLanguageIDs.back().Name == u"wdZulu");

// ---- Lookups ----

/// Number of the built-in function named name (ASCII upper-cased and trimmed; the first equal
/// row wins); an empty name gives zovfnBRACKETS. Empty when no row matches.
std::optional<int32_t> FindBaseFunction(std::u16string_view name);

/// The row of a built-in function number, read at position -id - 1.
constexpr const TZOVBaseFunctionIDs& BaseFunctionRow(int32_t id) {
    assert(id <= -1 && id >= -static_cast<int32_t>(ZovBaseFunctionsArr.size()) &&
           "built-in numbers come from the table");
    return ZovBaseFunctionsArr[static_cast<std::size_t>(-static_cast<int64_t>(id) - 1)];
}
/// Fewest arguments of a built-in function (by position).
constexpr int32_t BaseFunctionArgMin(int32_t id) {
    return BaseFunctionRow(id).argmin;
}
/// Most arguments of a built-in function (by position).
constexpr int32_t BaseFunctionArgMax(int32_t id) {
    return BaseFunctionRow(id).argmax;
}

/// Result kind of the row carrying id; udfrNil when no row does.
constexpr TZovUDFResultType BaseFunctionResultType(int32_t id) {
    // Rows stand at the place their number gives; the search is for any other number.
    if (id <= -1 && id >= -static_cast<int32_t>(ZovBaseFunctionsArr.size())) {
        const auto& row = BaseFunctionRow(id);
        if (row.id == id) return row.ResultType;
    }
    for (const auto& row : ZovBaseFunctionsArr) {
        if (row.id == id) return row.ResultType;
    }
    return udfrNil;
}

/// Function number of a call name: the linked list is searched first (when it has functions),
/// so a user-defined function hides a built-in of the same name; then the built-in rows.
std::optional<int32_t> FindFunctionNumber(const TZovUDFList* list, std::u16string_view name);
/// Fewest arguments of a function number: built-in by position, else the list's entry.
int32_t FunctionArgMin(const TZovUDFList* list, int32_t number);
/// Most arguments of a function number.
int32_t FunctionArgMax(const TZovUDFList* list, int32_t number);
/// Result kind of a function number; udfrNil for a negative number that no row carries.
TZovUDFResultType FunctionResultType(const TZovUDFList* list, int32_t number);

/// Index of an operator symbol in ZovMathIDs, without regard to ASCII case.
std::optional<int32_t> FindMathId(std::u16string_view symbol);
/// The system function name of an operator symbol (ZovMathIDs then ZovSysIDs).
std::optional<std::u16string_view> SysNameOfSymbol(std::u16string_view symbol);

/// True when argument arg (0-based) of built-in function number names a variable the call
/// declares or assigns, so it need not exist beforehand: VAR's names, the accumulator of SUM,
/// CTN and CTS, the target of := and SET.
constexpr bool DeclaresVariable(int32_t number, std::size_t arg) {
    return number == zovfnVAR ||
           ((number == zovfnSUM || number == zovfnCTN || number == zovfnCTS) && arg >= 1) ||
           (number == zovfnSYS_LET && arg == 1) || (number == zovfnSET && arg == 0);
}

/// True when keyword may be compiled inside a level opened by openBlock.
constexpr bool BlockKeywordAllowed(int32_t openBlock, int32_t keyword) {
    assert(openBlock >= zovlngScan && openBlock <= zovlngElsIf && keyword >= zovlngScan &&
           keyword <= zovlngElsIf && "block identifiers come from the keyword constants");
    return ZovBaseLangControl[static_cast<std::size_t>(openBlock)]
                             [static_cast<std::size_t>(keyword)];
}

/// Language identifier of a language constant name, without regard to ASCII case (bisection).
std::optional<int32_t> FindLanguageId(std::u16string_view name);

} // namespace zov
