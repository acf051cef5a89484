/*
 * Defines the numeric window messages as typed constants and builds a lookup table that turns a
 * number back into its names. Two X-macro lists are the single source: both are expanded into
 * constants, and the primary list is expanded a second time into the table rows, with the other
 * list filling the second-name column through a compile-time search. FindKivMessage then scans
 * that table. Adding a message therefore means adding one list row; the constant and the table
 * entry follow from it. Everything is constexpr, so nothing has to be initialised at run time
 * before the table is used.
 */
#pragma once
// Window-message numbers the modules exchange, in one table.
//
// WM_USER is 1024. Five numbers carry a second meaning at a second family of
// receivers; each meaning has its own name, and a sender sends each name only
// to its own receivers:
//   1276 UM_TARGET_STOPPED (main frame)      / UM_REFRESH_WATCH_VALUES (watch views)
//   1430 UM_INSERT_MESSAGE_LINE (debug-message view) / UM_REFRESH_BUTTON (wizard frame)
//   1531 UM_EDIT_ACTIVE_VIEW (main frame, editor view) / UM_UPDATE_VIEW (bookmark,
//        breakpoint and function-list panes)
//   1544 UM_GOTO_ERROR_LINE (main frame, editor view) / UM_GOTO_NEXT_MESSAGE
//        (build-message view)
//   1549 UM_ADD_WORD_FROM_LIST_MEMBER (editor view) / UM_SEEK_LIST_MEMBER
//        (list-members popup)
// UM_GET_GLOBALDATA (1233) to the main frame: wParam 0, lParam the address of
// a GLOBALDATA* variable (pointer-sized), into which the frame stores the
// table's address; result 0.
// Three messages are registered by name at run time instead of numbered; their
// registration names are below.
#include <cstddef>
#include <string_view>

#include "abi/WinTypes.h"

// X(name, number): one primary name per number.
#define KIV_MESSAGES(X)                                                                                      \
    X(WM_CLOSE, 16)                                                                                          \
    X(WM_COMMAND, 273)                                                                                       \
    X(UM_GET_GLOBALDATA, 1233)                                                                               \
    X(UM_SEL_CHANGE, 1234)                                                                                   \
    X(UM_CHECK_FILE_MODIFY, 1235)                                                                            \
    X(UM_EDIT_GET_SRC_FILE_TEXT, 1236)                                                                       \
    X(UM_CALL_DRIVER_EXPORT, 1237)                                                                           \
    X(UM_GET_ALL_SOURCE_FILES, 1238)                                                                         \
    X(UM_DRIVER_CHANGED, 1240)                                                                               \
    X(UM_ADD_WATCH_EXPRESSION, 1241)                                                                         \
    X(UM_CLEAN_TERMINATE, 1242)                                                                              \
    X(UM_BUSY_ANIMATION, 1243)                                                                               \
    X(UM_DIRECT_FIND_NEXT, 1244)                                                                             \
    X(UM_SHOW_OUTPUT_PANE, 1245)                                                                             \
    X(UM_DUMP_VAR, 1246)                                                                                     \
    X(UM_KEY_F5_REFRESH_WND, 1247)                                                                           \
    X(UM_FORWARD_KEY, 1249)                                                                                  \
    X(UM_SET_DUMP_MODIFY_FLAG, 1250)                                                                         \
    X(UM_SHOW_DEBUG_MESSAGE_PANE, 1251)                                                                      \
    X(UM_TRANSLATE_FILE, 1252)                                                                               \
    X(UM_SHOW_BUILD_PANE, 1253)                                                                              \
    X(UM_SET_DISASM_ITEMS, 1274)                                                                             \
    X(UM_SET_MEMORY_ITEMS, 1275)                                                                             \
    X(UM_TARGET_STOPPED, 1276)                                                                               \
    X(UM_SET_BIT_SFR_ITEMS, 1277)                                                                            \
    X(UM_SET_SFR_ITEMS, 1278)                                                                                \
    X(UM_SET_SFR_VIEW_ITEMS, 1279)                                                                           \
    X(UM_OPTIONS_CHANGED, 1280)                                                                              \
    X(UM_REDRAW_DISASM, 1282)                                                                                \
    X(UM_REMOVE_BREAK_PNT, 1283)                                                                             \
    X(UM_REMOVE_ALL_BOOKMARK, 1284)                                                                          \
    X(UM_SET_STATUS_ITEMS, 1285)                                                                             \
    X(UM_END_EDIT, 1324)                                                                                     \
    X(UM_END_COMBO, 1325)                                                                                    \
    X(UM_SELECT_MOVE, 1326)                                                                                  \
    X(UM_ADD_WATCH, 1327)                                                                                    \
    X(UM_ADD_MESSAGE_LINE, 1425)                                                                             \
    X(UM_REFRESH_TREE, 1426)                                                                                 \
    X(UM_UPDATE_FILE_BUTTONS, 1428)                                                                          \
    X(UM_INSERT_MESSAGE_LINE, 1430)                                                                          \
    X(UM_ADD_FILE, 1431)                                                                                     \
    X(UM_EDIT_ASK_FILE_PROPERTY, 1432)                                                                       \
    X(UM_REFRESH_PAGE, 1433)                                                                                 \
    X(UM_TREE_DRAG_FILE, 1434)                                                                               \
    X(UM_FILE_TYPE_CHANGED, 1435)                                                                            \
    X(UM_REFRESH_DOCK_WINDOW, 1436)                                                                          \
    X(UM_OPEN_PROJECT, 1437)                                                                                 \
    X(UM_CALC_EXPRESS, 1438)                                                                                 \
    X(UM_WATCH_LIST, 1439)                                                                                   \
    X(UM_CLEAN_WATCH_LIST, 1440)                                                                             \
    X(UM_CLOSE_IN_PLACE_EDITOR, 1441)                                                                        \
    X(UM_FORMAT_WATCH_VALUE, 1442)                                                                           \
    X(UM_SHOW_INFO_WINDOW, 1443)                                                                             \
    X(UM_EDIT_FIND_NEXT, 1524)                                                                               \
    X(UM_EDIT_MARK_ALL, 1525)                                                                                \
    X(UM_EDIT_REPLACE, 1526)                                                                                 \
    X(UM_EDIT_REPLACE_ALL, 1527)                                                                             \
    X(UM_EDIT_REMARK_ALL, 1528)                                                                              \
    X(UM_EDIT_GOTO, 1529)                                                                                    \
    X(UM_EDIT_ACTIVE_VIEW, 1531)                                                                             \
    X(UM_EDIT_REFRESH_VIEW, 1532)                                                                            \
    X(UM_SET_STATUS_TEXT, 1533)                                                                              \
    X(UM_EDIT_LOAD_FORMAT_DATA, 1534)                                                                        \
    X(UM_EDIT_FRESH_STEP, 1535)                                                                              \
    X(UM_EDIT_CHECK_FILE_MODIFY, 1536)                                                                       \
    X(UM_GET_LANGUAGE_IN_SOURCE_GROUP, 1537)                                                                 \
    X(UM_GET_PROJECT_SYS_PATH, 1539)                                                                         \
    X(UM_EDIT_SAVE_BREAK_POINT, 1540)                                                                        \
    X(UM_EDIT_MODIFY_BREAK_POINT, 1541)                                                                      \
    X(UM_SHOW_FUNCTION_LIST, 1542)                                                                           \
    X(UM_GOTO_FUNCTION, 1543)                                                                                \
    X(UM_GOTO_ERROR_LINE, 1544)                                                                              \
    X(UM_GET_WORD, 1545)                                                                                     \
    X(UM_REMOVE_BREAK_POINT_FROM_MANAGER, 1547)                                                              \
    X(UM_SET_DEBUG_STATIC, 1548)                                                                             \
    X(UM_ADD_WORD_FROM_LIST_MEMBER, 1549)                                                                    \
    X(UM_FUNC_LIST_FILE, 1619)                                                                               \
    X(UM_EDIT_VAR_SEEK, 1620)                                                                                \
    X(UM_TOOLBAR_FIND_COMBO, 1724)

// X(name, number): the second meanings of the five shared numbers.
#define KIV_MESSAGES_SECOND_MEANING(X)                                                                       \
    X(UM_REFRESH_WATCH_VALUES, 1276)                                                                         \
    X(UM_REFRESH_BUTTON, 1430)                                                                               \
    X(UM_UPDATE_VIEW, 1531)                                                                                  \
    X(UM_GOTO_NEXT_MESSAGE, 1544)                                                                            \
    X(UM_SEEK_LIST_MEMBER, 1549)

// The list numbers are absolute, not offsets from this value: UM_GET_GLOBALDATA is 1233 itself,
// that is WM_USER + 209. WM_CLOSE and WM_COMMAND lie below it because they are system messages.
// Like those two it is declared as a constant, so a platform header that defines the same names as
// macros must not come before this one: the preprocessor would replace the name inside the
// declaration.
inline constexpr UINT WM_USER = 1024;

// Turns a row such as X(UM_END_EDIT, 1324) into a UINT constant usable as a case label. Being
// inline, the constants can be defined in a header that many source files include.
#define KIV_DEFINE_MESSAGE(name, number) inline constexpr UINT name = number;
// Both lists go through the same macro, so 1276 yields two constants of equal value,
// UM_TARGET_STOPPED and UM_REFRESH_WATCH_VALUES. One switch cannot hold both as case labels, since
// duplicate values do not compile. A name must also appear only once across the two lists, or the
// constant is defined twice.
KIV_MESSAGES(KIV_DEFINE_MESSAGE)
KIV_MESSAGES_SECOND_MEANING(KIV_DEFINE_MESSAGE)
#undef KIV_DEFINE_MESSAGE

// Names under which the run-time registered messages are registered.
inline constexpr const char* UM_ACTIVATE_INSTANCE_NAME = "UM_ACTIVATE_INSTANCE";
// Has no row in KIV_MESSAGES because its number exists only after registration. It cannot serve as
// a case label, and FindKivMessage cannot translate the number it receives; a receiver has to
// compare against the registered value.
inline constexpr const char* BCGM_RESETTOOLBAR_NAME = "BCGM_RESETTOOLBAR";
// Modules meet on such a message through the text alone, so sender and receiver should both take
// it from this constant. Changing the string in one separately built module would split them
// without a compile error.
inline constexpr const char* BCGM_TOOLBARMENU_NAME = "BCGM_TOOLBARMENU";

// One row of kKivMessages. The rows are filled by position, so the field order must match
// KIV_MESSAGE_ROW; swapping the two name fields would still compile but exchange the meanings.
// Number 1276 gives 1276, "UM_TARGET_STOPPED", "UM_REFRESH_WATCH_VALUES", while 1275 gives 1275,
// "UM_SET_MEMORY_ITEMS" and null.
struct KivMessageInfo {
    // Search key of FindKivMessage. It must stay unique in KIV_MESSAGES: with a duplicate, the
    // later row could never be found.
    UINT nNumber;
    // Spelled exactly like the constant, since the macro stringises the list name. It points to a
    // string literal, so nobody frees it.
    const char* szName;
    // Test for null before printing. The number alone does not tell which of two names applies;
    // that depends on the window receiving the message.
    const char* szSecondName; // null unless the number has a second meaning
};

namespace kiv::detail {
// Expands to a chain of comparisons, one per row of the second list. For 1430 the test against
// 1276 fails, the next one matches and "UM_REFRESH_BUTTON" is returned; 1431 passes every test and
// gives null. Null means only that there is no second meaning, not that the number is unknown. It
// must stay constexpr because the constexpr table calls it in its initialiser.
constexpr const char* SecondMessageName(UINT number) {
// The parameter is called num on purpose-critical grounds: were it called number, the preprocessor
// would also replace the function argument, the first test would read 1276 == 1276, and every
// message would get the first row's name.
#define KIV_SECOND_CASE(name, num)                                                                           \
    if (number == num) return #name;
    // A row added to the second list is picked up here by itself, but its number also needs a row
    // in KIV_MESSAGES. The table asks only about primary numbers, so a second name without one
    // would get a constant and never show up in a lookup.
    KIV_MESSAGES_SECOND_MEANING(KIV_SECOND_CASE)
#undef KIV_SECOND_CASE
    return nullptr;
}
} // namespace kiv::detail

// Has one row per entry of KIV_MESSAGES, in list order, and takes its length from the expansion.
// Second meanings add no rows of their own: 1549 appears once, as "UM_ADD_WORD_FROM_LIST_MEMBER"
// with "UM_SEEK_LIST_MEMBER" beside it.
inline constexpr KivMessageInfo kKivMessages[] = {
#define KIV_MESSAGE_ROW(name, number) {number, #name, kiv::detail::SecondMessageName(number)},
    KIV_MESSAGES(KIV_MESSAGE_ROW)
#undef KIV_MESSAGE_ROW
};

// The table row of a message number; null for a number not in the table.
constexpr const KivMessageInfo* FindKivMessage(UINT number) {
    // The loop variable has to be a reference, because its address is returned: a copy would leave
    // the caller with a dangling pointer, whereas the table element lives as long as the program.
    // The scan is linear and does not depend on the rows being sorted.
    for (const auto& m : kKivMessages)
        if (m.nNumber == number) return &m;
    // Reached for gaps in the numbering, such as 1239 or 1248, and for messages registered at run
    // time. Callers must check the result before reading a name.
    return nullptr;
}
