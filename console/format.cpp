// The record-format runtime: one parser turning a format text into a flat
// descriptor program, and the interpreters that apply a program to output
// items, input items and free-form input. Nothing here allocates per record
// unless a record outgrows the inline buffer.
#include "console/format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "console/number_text.h"

namespace console {
namespace detail {

// The order matters: is_data tests the range a to g, so a new data descriptor has to go inside
// that range and a control descriptor outside it.
enum class Op : std::uint8_t {
    lit,        // text: off/len into Program::text
    skip,       // nX, TRn: w columns on
    tab,        // Tn: to column w
    tab_left,   // TLn: w columns back
    slash,      // rep records end
    colon,      // stop here when no item is left
    dollar,     // the last record stays open
    blank_null, // BN
    blank_zero, // BZ
    sign_plus,  // SP
    sign_none,  // S, SS
    a,          // A (w 0: the item's length), Aw
    i,          // Iw, Iw.m (e holds m, -1 without)
    f,          // Fw.d
    e,          // Ew.d, Ew.dEe
    d,          // Dw.d
    g,          // Gw.d, Gw.dEe
    group,      // rep(...): link = index of its group_end
    group_end,  // link = index of its group
    end,
};

// The parser uses this to charge columns and to decide whether reversion can ever consume an item.
inline bool is_data(Op op) { return op >= Op::a && op <= Op::g; }

// Which fields count depends on op. 5X is stored as w 5 with rep 1, 3I5 as rep 3 with w 5, and
// E12.4E3 as w 12, d 4, e 3. An e of 0 on E or G means that no exponent width was written, unlike
// the -1 that marks a missing m on I.
struct Node {
    Op op = Op::end;
    int rep = 1;
    int w = 0;
    int d = 0;
    int e = 0;
    int link = 0;
    // Offsets rather than pointers, since Program::text may move while the parser is still
    // appending literals to it.
    std::uint32_t off = 0;
    std::uint32_t len = 0;
};

// Sizes the arrays of GroupStack. The parser refuses a group that would make 32 open at once, so
// at most 31 are open and step can push without a check.
inline constexpr int kMaxDepth = 32;

// The node list is flat: a group is a pair of nodes around its members, and the interpreters walk
// the list with an index. The end node is what stops the walk, so a Program can be run only after
// Parser::run has returned true.
struct Program {
    std::string source;
    std::string text;  // the literals
    std::vector<Node> nodes;
    // In (I5,2(F8.2),3(A4),I3) the nodes are i, group, f, group_end, group, a, group_end, i, end.
    // So revert is 4, and a second pass starts at 3(A4) with its full count.
    int revert = 0;    // where reversion starts again: the last top-level group, or 0
    // When this is false, the interpreters report an error for a leftover item, as further passes
    // would go on without end and never consume it.
    bool revert_has_data = false;
    bool ends_open = false;
};

namespace {

// Works on ASCII letters and does not depend on the locale. Format letters are compared in lower
// case, while literals are copied as written.
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Bounds the widths and decimals of numeric fields; counts, tab columns and A widths may go up to
// kMaxCount. Both limits leave room for the limit + 1 that number() uses as its overflow value.
constexpr int kMaxNumericWidth = 1000;
constexpr int kMaxCount = 1000000;

// What one pass of a format (start to end, every group at its full count)
// may cost. Nested counts multiply, so a short format could otherwise ask
// for more edits, columns or records than any run could finish; since each
// pass after the first takes at least one item, these bound every read and
// write. The program's own formats stay far below them.
constexpr long long kMaxPassEdits = 1000000;
constexpr long long kMaxPassColumns = 1000000;
constexpr long long kMaxPassRecords = 10000;

// The expanded cost of a descriptor list: edits carried out, columns moved
// over or filled, records ended.
struct Work {
    long long edits = 0;
    long long columns = 0;
    long long records = 0;
    // The products stay far inside 64 bits: list checks its total after each addition, so w is at
    // most about a million here when a group multiplies it, and times is at most kMaxCount.
    void add(const Work& w, long long times) {
        edits += w.edits * times;
        columns += w.columns * times;
        records += w.records * times;
    }
};

// Recursive descent: list reads a sequence, item one descriptor, and item calls list again for a
// group. Nodes are appended as they are read, so after a failure the Program is half filled and
// has to be dropped. i_ is both the read position and the column that fail reports, which is why
// several failure paths move it back first.
class Parser {
public:
    // The parser keeps a view of s and a reference to p, so both must outlive it.
    Parser(std::string_view s, Program& p) : s_(s), p_(p) {}

    bool run() {
        skip_blanks();
        if (!at('(')) return fail("\"(\" at the start");
        ++i_;
        Work whole;
        if (!list(0, whole)) return false;
        if (!at(')')) return fail("\")\" to end the format");
        ++i_;  // anything after the closing parenthesis is ignored
        Node end;
        end.op = Op::end;
        p_.nodes.push_back(end);
        // Looks at what a second pass would run. In (I5,('x')) revert is the inner group, which
        // holds no data descriptor, so a second item is reported as an error even though I5 could
        // take it on the first pass.
        for (std::size_t k = static_cast<std::size_t>(p_.revert); k < p_.nodes.size(); ++k)
            if (is_data(p_.nodes[k].op)) p_.revert_has_data = true;
        // The last node is end, so the descriptor before it decides. For () there is none, and the
        // format does not end open.
        const std::size_t n = p_.nodes.size();
        p_.ends_open = n >= 2 && p_.nodes[n - 2].op == Op::dollar;
        return true;
    }
    const std::string& error() const { return err_; }

private:
    void skip_blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    }
    // Blanks between the parts of a descriptor carry no meaning, so at and peek skip them and
    // leave i_ on the character they looked at. Literals are read directly from s_ to keep their
    // blanks.
    bool at(char c) {
        skip_blanks();
        return i_ < s_.size() && lower(s_[i_]) == c;
    }
    // The null character stands for the end of the text, so callers can compare the result without
    // checking the size first.
    char peek() {
        skip_blanks();
        return i_ < s_.size() ? lower(s_[i_]) : '\0';
    }
    // Returns false in all cases, so callers can return its result directly. The first message is
    // kept, and its column is i_ at the time of the call, counted from 1.
    bool fail(std::string_view expected) {
        if (!err_.empty()) return false;
        err_ = "format \"" + std::string(s_) + "\": expected " + std::string(expected) +
               " at column " + std::to_string(i_ + 1) + ", found ";
        if (i_ >= s_.size()) {
            err_ += "the end of the text";
        } else {
            // The cast keeps bytes above 127 from turning negative where char is signed; they
            // would then pass the test for control characters below.
            const unsigned char c = static_cast<unsigned char>(s_[i_]);
            // A control character is shown as its code, such as \x0A for a line feed, so that the
            // message stays on one line.
            if (c < 32 || c == 127) {
                char b[8];
                std::snprintf(b, sizeof b, "\\x%02X", c);
                err_ += b;
            } else {
                err_ += "\"";
                err_ += static_cast<char>(c);
                err_ += "\"";
            }
        }
        return false;
    }
    // An unsigned number (blanks between its digits are ignored); -1 when none.
    int number(int limit) {
        // An absent number is -1 and a written 0 is 0; item relies on the difference to tell I5
        // from 0I5.
        if (!is_digit(peek())) return -1;
        long long v = 0;
        while (is_digit(peek())) {
            v = v * 10 + (s_[i_] - '0');
            if (v > limit) {
                too_big_ = true;
                // Holding v at limit + 1 keeps the next multiplication small however many digits
                // follow, and the digits are still consumed. With a limit of 1000, 99999 goes 9,
                // 99, 999, then 9999 becomes 1001 and 10019 becomes 1001 again.
                v = limit + 1;
            }
            ++i_;
        }
        return static_cast<int>(v);
    }
    // Without a number, an optional width becomes 0, which put_field and get_field take as the
    // item's own length. A written 0 is refused, so A0 cannot be mistaken for a plain A.
    bool width(Node& n, std::string_view what, bool required, int limit) {
        const std::size_t at_start = i_;
        too_big_ = false;
        const int w = number(limit);
        if (too_big_) {
            // Moves back so that the message does not point past the number.
            i_ = at_start;
            return fail(std::string("a width of at most ") + std::to_string(limit) + " for " +
                        std::string(what));
        }
        if (w < 0) {
            if (required) return fail(std::string("a width after ") + std::string(what));
            n.w = 0;
            return true;
        }
        if (w == 0) {
            i_ = at_start;
            return fail(std::string("a width above 0 for ") + std::string(what));
        }
        n.w = w;
        return true;
    }
    // The decimals are mandatory: F8 alone is an error, and zero decimals have to be written out
    // as in F8.0.
    bool decimals(Node& n, std::string_view what) {
        if (!at('.')) return fail(std::string("\".\" and a number of decimals after ") + std::string(what));
        ++i_;
        too_big_ = false;
        const int d = number(kMaxNumericWidth);
        if (d < 0 || too_big_) return fail(std::string("a number of decimals after ") + std::string(what) + ".");
        n.d = d;
        return true;
    }
    void push(const Node& n) { p_.nodes.push_back(n); }

    // The cost of one descriptor that is not a group.
    static Work node_work(const Node& n) {
        // 3I5 costs 3 edits and 15 columns. A tab is charged its full target column, because the
        // blanks before it may have to be filled in. An A without a width is charged one column
        // per repeat, as the length of its item is not known yet.
        Work w;
        w.edits = n.rep;
        switch (n.op) {
        case Op::lit: w.columns = n.len; break;
        case Op::skip:
        case Op::tab: w.columns = n.w; break;
        case Op::slash: w.records = n.rep; break;
        default:
            if (is_data(n.op)) w.columns = static_cast<long long>(n.rep) * std::max(n.w, 1);
            break;
        }
        return w;
    }
    // A list or group whose pass would cost more than a format may: the
    // error points at the count (or descriptor) that starts it.
    bool within_bounds(const Work& w, std::size_t at) {
        std::string what;
        const std::string bound = " (one pass of a format may ";
        if (w.edits > kMaxPassEdits)
            what = "a smaller repeat count" + bound + "take at most " + std::to_string(kMaxPassEdits) + " edits)";
        else if (w.columns > kMaxPassColumns)
            what = "a smaller repeat count or width" + bound + "cover at most " +
                   std::to_string(kMaxPassColumns) + " columns)";
        else if (w.records > kMaxPassRecords)
            what = "a smaller repeat count" + bound + "end at most " + std::to_string(kMaxPassRecords) +
                   " records)";
        if (what.empty()) return true;
        // The scan has already passed the count that caused the excess, so i_ goes back to it
        // before the message is formed.
        i_ = at;
        skip_blanks();
        return fail(what);
    }

    // Stops at the closing parenthesis and leaves it for the caller to consume. The comma between
    // descriptors is optional, so (1X'a'/I5) parses, while a leading comma, two commas in a row
    // and a comma before the parenthesis are errors. An empty list is accepted.
    bool list(int depth, Work& work) {
        bool need_item = true;  // at the start or after a comma
        bool empty = true;
        for (;;) {
            const char c = peek();
            if (c == ')') {
                if (need_item && !empty) return fail("a descriptor after \",\"");
                return true;
            }
            if (c == '\0') return fail("\")\"");
            if (c == ',') {
                if (need_item) return fail("a descriptor");
                ++i_;
                need_item = true;
                continue;
            }
            const std::size_t item_at = i_;
            const std::size_t first = p_.nodes.size();
            Work w;
            if (!item(depth, w)) return false;
            // A descriptor that is not a group adds exactly one node, at index first, so its cost
            // can be taken from there. For a group, item has already filled w.
            if (p_.nodes[first].op != Op::group) w = node_work(p_.nodes[first]);
            work.add(w, 1);
            // Checked after each addition and not just at the end, so the error names the first
            // item that goes over.
            if (!within_bounds(work, item_at)) return false;
            need_item = false;
            empty = false;
        }
    }

    // One descriptor or group; w receives its expanded cost.
    bool item(int depth, Work& w) {
        const std::size_t start = i_;
        if (peek() == '-' || peek() == '+') {
            return fail("a descriptor (scale factors are not supported)");
        }
        too_big_ = false;
        const int n = number(kMaxCount);
        if (too_big_) {
            i_ = start;
            return fail(std::string("a count of at most ") + std::to_string(kMaxCount));
        }
        const char c = peek();
        // start is where the count begins, desc_at is the letter after it; a failure goes back to
        // whichever of the two is to blame.
        const std::size_t desc_at = i_;
        Node node;
        // A missing count means 1, and a written 0 is refused by the checks below, so rep is at
        // least 1 in each stored node. GroupStack::step relies on that: it runs a group once
        // before it looks at the count.
        node.rep = n < 0 ? 1 : n;
        auto no_count = [&](std::string_view what) {
            if (n >= 0) {
                i_ = start;
                return fail(std::string("no count before ") + std::string(what));
            }
            return true;
        };
        auto positive_count = [&]() {
            if (n == 0) {
                i_ = start;
                return fail("a count above 0");
            }
            return true;
        };
        switch (c) {
        case '(': {
            if (!positive_count()) return false;
            if (depth + 1 >= kMaxDepth) return fail("fewer nested groups");
            ++i_;
            node.op = Op::group;
            // An index and not a reference, since the nested list appends to nodes and may move
            // them.
            const int gi = static_cast<int>(p_.nodes.size());
            // Groups inside other groups do not set it, and a later top-level group overwrites an
            // earlier one, which leaves the last.
            if (depth == 0) p_.revert = gi;
            push(node);
            Work inner;
            if (!list(depth + 1, inner)) return false;
            if (!at_close()) return false;
            inner.edits += 1;  // the closing parenthesis
            // For 2(I5,1X) the inner list costs 2 edits and 6 columns. With the closing
            // parenthesis that is 3 edits a round, so two rounds and the opening parenthesis make
            // 7 edits and 12 columns. Nested groups are added up from the inside out, which
            // multiplies their counts.
            w.edits = 1;
            w.add(inner, node.rep);
            if (!within_bounds(w, start)) return false;
            Node end;
            end.op = Op::group_end;
            end.link = gi;
            p_.nodes[static_cast<std::size_t>(gi)].link = static_cast<int>(p_.nodes.size());
            push(end);
            return true;
        }
        case '\'':
        case '"': {
            if (!no_count("a quoted text")) return false;
            // From here the characters come straight from s_, because peek would skip blanks. A
            // doubled quote is stored once: 'it''s' gives it's with a len of 4.
            const char q = s_[i_++];
            node.op = Op::lit;
            node.off = static_cast<std::uint32_t>(p_.text.size());
            for (;;) {
                if (i_ >= s_.size()) return fail(std::string("the closing ") + q);
                if (s_[i_] == q) {
                    if (i_ + 1 < s_.size() && s_[i_ + 1] == q) {
                        p_.text += q;
                        i_ += 2;
                        continue;
                    }
                    ++i_;
                    break;
                }
                p_.text += s_[i_++];
            }
            node.len = static_cast<std::uint32_t>(p_.text.size() - node.off);
            push(node);
            return true;
        }
        case 'h': {
            // H takes its characters by count, so quotes, commas and parentheses among them are
            // plain text: 3Ha,b stores a,b. The count becomes the length, and the node is not
            // repeated.
            if (n <= 0) return fail("a count before H");
            ++i_;
            // Tested before anything is stored, since substr would quietly return fewer than n
            // characters and leave len reaching past the end of the literal.
            if (i_ + static_cast<std::size_t>(n) > s_.size()) return fail("the characters of the H text");
            node.op = Op::lit;
            node.rep = 1;
            node.off = static_cast<std::uint32_t>(p_.text.size());
            node.len = static_cast<std::uint32_t>(n);
            p_.text.append(s_.substr(i_, static_cast<std::size_t>(n)));
            i_ += static_cast<std::size_t>(n);
            push(node);
            return true;
        }
        case 'x':
            ++i_;
            if (!positive_count()) return false;
            node.op = Op::skip;
            node.w = n < 0 ? 1 : n;
            node.rep = 1;
            push(node);
            return true;
        case '/':
            ++i_;
            if (!positive_count()) return false;
            node.op = Op::slash;
            push(node);
            return true;
        case ':':
            if (!no_count("\":\"")) return false;
            ++i_;
            node.op = Op::colon;
            push(node);
            return true;
        case '$':
            if (!no_count("\"$\"")) return false;
            ++i_;
            node.op = Op::dollar;
            push(node);
            return true;
        case 't': {
            if (!no_count("T")) return false;
            ++i_;
            node.op = Op::tab;
            std::string_view what = "T";
            if (peek() == 'l') {
                node.op = Op::tab_left;
                what = "TL";
                ++i_;
            } else if (peek() == 'r') {
                // TRn moves right exactly as nX does, so both share one operation and the
                // interpreters need no extra case.
                node.op = Op::skip;
                what = "TR";
                ++i_;
            }
            // Since width refuses 0, a T column is at least 1, and the w - 1 in the interpreters
            // cannot go below zero.
            if (!width(node, std::string(what), true, kMaxCount)) return false;
            push(node);
            return true;
        }
        case 'b':
            if (!no_count("B")) return false;
            ++i_;
            if (peek() == 'n') node.op = Op::blank_null;
            else if (peek() == 'z') node.op = Op::blank_zero;
            else return fail("N or Z after B");
            ++i_;
            push(node);
            return true;
        case 's':
            if (!no_count("S")) return false;
            ++i_;
            // S and SS both switch the plus sign off, so a second S is consumed without changing
            // the node.
            node.op = Op::sign_none;
            if (peek() == 'p') {
                node.op = Op::sign_plus;
                ++i_;
            } else if (peek() == 's') {
                ++i_;
            }
            push(node);
            return true;
        case 'a':
            ++i_;
            if (!positive_count()) return false;
            node.op = Op::a;
            if (!width(node, "A", false, kMaxCount)) return false;
            push(node);
            return true;
        case 'i':
            ++i_;
            if (!positive_count()) return false;
            node.op = Op::i;
            // Keeps I5 apart from I5.0, where m is written and is 0.
            node.e = -1;
            if (!width(node, "I", true, kMaxNumericWidth)) return false;
            if (peek() == '.') {
                ++i_;
                const int m = number(kMaxNumericWidth);
                if (m < 0) return fail("a minimum number of digits after \".\"");
                node.e = m;
            }
            push(node);
            return true;
        case 'f':
        case 'e':
        case 'd':
        case 'g': {
            ++i_;
            if (!positive_count()) return false;
            node.op = c == 'f' ? Op::f : c == 'e' ? Op::e : c == 'd' ? Op::d : Op::g;
            const std::string what(1, static_cast<char>(c - 'a' + 'A'));
            // Caught here because width would just complain about a missing number and not say
            // that these two forms are unsupported.
            if (c == 'e' && (peek() == 's' || peek() == 'n'))
                return fail("a width after E (ES and EN are not supported)");
            if (!width(node, what, true, kMaxNumericWidth)) return false;
            if (!decimals(node, what + std::to_string(node.w))) return false;
            // After E or G, a following E belongs to the same descriptor. F and D have no exponent
            // part, so in F8.2E10.3 the E starts a new descriptor.
            if ((c == 'e' || c == 'g') && peek() == 'e') {
                ++i_;
                const int e = number(9);
                if (e <= 0) return fail("a number of exponent digits (1 to 9) after E");
                node.e = e;
            }
            push(node);
            return true;
        }
        case 'p':
            // Back to the count, because in 1P the number is part of the scale factor.
            i_ = start;
            return fail("a descriptor (scale factors are not supported)");
        default:
            i_ = desc_at;
            return fail(n >= 0 ? "a descriptor after the count" : "a descriptor");
        }
    }
    bool at_close() {
        if (!at(')')) return fail("\")\"");
        ++i_;
        return true;
    }

    std::string_view s_;
    Program& p_;
    std::size_t i_ = 0;
    bool too_big_ = false;
    std::string err_;
};

// ------------------------------------------------------------- records

// The record under construction: an inline buffer, a heap one only for
// records longer than it.
class RecBuf {
public:
    RecBuf() = default;
    // p_ may point into the object's own inline_, so a copied p_ would still refer to the buffer
    // of the source object.
    RecBuf(const RecBuf&) = delete;
    RecBuf& operator=(const RecBuf&) = delete;

    // The next w characters at the current position (blanks fill a gap
    // left by a tab or skip); the position moves past them.
    char* field(std::size_t w) {
        // The pointer holds until the next call of field, which may move the buffer, so callers
        // fill it at once. They have to write all w characters, as just the gap before the field
        // is blanked here.
        const std::size_t end = pos_ + w;
        if (end > cap_) grow(end);
        // Nothing before len_ is touched, so moving back keeps what is there. After ABCDE, TL3 and
        // a one-character field X, the record is ABXDE and still five long.
        if (pos_ > len_) std::memset(p_ + len_, ' ', pos_ - len_);
        char* r = p_ + pos_;
        pos_ = end;
        if (end > len_) len_ = end;
        return r;
    }
    // Moving does not lengthen the record; len_ grows in field alone. (I5,3X) with one item
    // therefore gives 5 characters, not 8.
    void skip(std::size_t n) { pos_ += n; }
    void tab(std::size_t col0) { pos_ = col0; }
    void back(std::size_t n) { pos_ = pos_ >= n ? pos_ - n : 0; }
    std::string_view view() const { return {p_, len_}; }
    // The buffer is kept, so later records of the same write reuse it.
    void clear() { len_ = pos_ = 0; }

private:
    void grow(std::size_t need) {
        // At least doubling keeps a long record built of many small fields from being moved again
        // for each of them.
        const std::size_t nc = std::max(need, cap_ * 2);
        if (p_ == inline_) {
            // The first move has to copy from inline_; after that, resize carries the old content
            // over.
            heap_.resize(nc);
            std::memcpy(heap_.data(), inline_, len_);
        } else {
            heap_.resize(nc);
        }
        p_ = heap_.data();
        cap_ = nc;
    }
    char inline_[1024];
    std::string heap_;
    char* p_ = inline_;
    std::size_t cap_ = sizeof inline_;
    std::size_t len_ = 0;
    std::size_t pos_ = 0;
};

// Walks the output items, a span counting as its elements.
class OutCursor {
public:
    OutCursor(const OutItem* b, const OutItem* e) : it_(b), end_(e) {}
    // Has to return true before a value is asked for. advance just counts within a span; leaving a
    // span that is used up or empty happens here, and k_ goes back to 0 for the next item.
    bool more() {
        while (it_ != end_) {
            if (!spanned(it_->kind()) || k_ < it_->count()) return true;
            ++it_;
            k_ = 0;
        }
        return false;
    }
    OutItem::Kind kind() const { return it_->kind(); }
    bool is_int() const { return kind() == OutItem::Kind::i32 || kind() == OutItem::Kind::span_i32; }
    bool is_real() const {
        const auto k = kind();
        return k == OutItem::Kind::f32 || k == OutItem::Kind::f64 || k == OutItem::Kind::span_f32 ||
               k == OutItem::Kind::span_f64;
    }
    bool is_text() const { return kind() == OutItem::Kind::text || kind() == OutItem::Kind::span_text; }
    // real_value widens a float to double, which is exact. This test lets run_write_list narrow it
    // back without loss and call list_text for a float.
    bool is_float() const { return kind() == OutItem::Kind::f32 || kind() == OutItem::Kind::span_f32; }
    int int_value() const { return kind() == OutItem::Kind::i32 ? it_->i32() : it_->span_i32()[k_]; }
    double real_value() const {
        switch (kind()) {
        case OutItem::Kind::f32: return it_->f32();
        case OutItem::Kind::f64: return it_->f64();
        case OutItem::Kind::span_f32: return it_->span_f32()[k_];
        default: return it_->span_f64()[k_];
        }
    }
    std::string_view text_value() const {
        return kind() == OutItem::Kind::text ? it_->text() : it_->span_text()[k_].str();
    }
    void advance() {
        if (spanned(it_->kind())) ++k_;
        else ++it_;
    }

private:
    // Needs Kind to list the span kinds from span_i32 on and the single kinds before it.
    static bool spanned(OutItem::Kind k) { return k >= OutItem::Kind::span_i32; }
    const OutItem* it_;
    const OutItem* end_;
    int k_ = 0;
};

// The same walk over input items, with the same rule that more() comes first. Each target function
// gives the address to store into, or nullptr when the current item has another type, so callers
// can try them in turn.
class InCursor {
public:
    InCursor(const InItem* b, const InItem* e) : it_(b), end_(e) {}
    bool more() {
        while (it_ != end_) {
            if (!spanned(it_->kind()) || k_ < it_->count()) return true;
            ++it_;
            k_ = 0;
        }
        return false;
    }
    InItem::Kind kind() const { return it_->kind(); }
    int* int_target() const {
        if (kind() == InItem::Kind::i32) return it_->i32();
        if (kind() == InItem::Kind::span_i32) return it_->i32() + k_;
        return nullptr;
    }
    float* float_target() const {
        if (kind() == InItem::Kind::f32) return it_->f32();
        if (kind() == InItem::Kind::span_f32) return it_->f32() + k_;
        return nullptr;
    }
    double* double_target() const {
        if (kind() == InItem::Kind::f64) return it_->f64();
        if (kind() == InItem::Kind::span_f64) return it_->f64() + k_;
        return nullptr;
    }
    Text* text_target() const {
        if (kind() == InItem::Kind::text) return it_->text();
        if (kind() == InItem::Kind::span_text) return it_->text() + k_;
        return nullptr;
    }
    void advance() {
        if (spanned(it_->kind())) ++k_;
        else ++it_;
    }

private:
    static bool spanned(InItem::Kind k) { return k >= InItem::Kind::span_i32; }
    const InItem* it_;
    const InItem* end_;
    int k_ = 0;
};

// A text in a field of w characters: blanks first, then the whole text
// when the field is wider; its leftmost w characters otherwise. An empty
// text copies nothing (its view may have no data at all).
void put_text(RecBuf& rec, std::size_t w, std::string_view s) {
    // With the text abc, a width of 5 gives two blanks and abc, and a width of 2 gives ab.
    char* f = rec.field(w);
    if (w > s.size()) {
        std::memset(f, ' ', w - s.size());
        f += w - s.size();
        w = s.size();
    }
    if (w > 0) std::memcpy(f, s.data(), w);
}

// One output field under a data descriptor; false for an item of the
// wrong type.
bool put_field(const Node& n, OutCursor& c, RecBuf& rec, bool plus) {
    // The type is checked before rec.field is called, so a refused item adds nothing to the
    // record.
    switch (n.op) {
    case Op::a: {
        if (!c.is_text()) return false;
        const std::string_view s = c.text_value();
        put_text(rec, n.w > 0 ? static_cast<std::size_t>(n.w) : s.size(), s);
        return true;
    }
    case Op::i:
        if (!c.is_int()) return false;
        put_int(rec.field(static_cast<std::size_t>(n.w)), n.w, n.e, c.int_value(), plus);
        return true;
    case Op::f:
        if (!c.is_real()) return false;
        put_fixed(rec.field(static_cast<std::size_t>(n.w)), n.w, n.d, c.real_value(), plus);
        return true;
    case Op::e:
    case Op::d:
        if (!c.is_real()) return false;
        put_exp(rec.field(static_cast<std::size_t>(n.w)), n.w, n.d, n.e, n.op == Op::e ? 'E' : 'D',
                c.real_value(), plus);
        return true;
    case Op::g:
        // G adapts to the item: an integer is written as under Iw with d and e ignored, a text as
        // under Aw.
        if (c.is_int()) {
            put_int(rec.field(static_cast<std::size_t>(n.w)), n.w, -1, c.int_value(), plus);
        } else if (c.is_real()) {
            put_general(rec.field(static_cast<std::size_t>(n.w)), n.w, n.d, n.e, c.real_value(), plus);
        } else {
            put_text(rec, static_cast<std::size_t>(n.w), c.text_value());
        }
        return true;
    default:
        return false;
    }
}

// The repeat counts of the groups open at the current descriptor, shared by
// the output and the input interpreter.
struct GroupStack {
    // Rounds left, counting the current one; beg holds the index of the group node itself.
    int cnt[kMaxDepth];
    int beg[kMaxDepth];
    int depth = 0;

    // Steps over a group's opening or closing parenthesis (repeating the
    // group while its count lasts); false for any other descriptor.
    bool step(const Node& n, int& pc) {
        if (n.op == Op::group) {
            cnt[depth] = n.rep;
            beg[depth] = pc;
            ++depth;
            ++pc;
            return true;
        }
        if (n.op == Op::group_end) {
            if (--cnt[depth - 1] > 0) {
                // Goes on after the group node, not at it, since entering that node again would
                // push a second level with a fresh count. For 2(I5), cnt starts at 2, drops to 1
                // after the first I5 and sends pc back, then drops to 0 after the second and the
                // level is popped.
                pc = beg[depth - 1] + 1;
            } else {
                --depth;
                ++pc;
            }
            return true;
        }
        return false;
    }
    void reset() { depth = 0; }
};

// Within the switch, continue goes on with the next descriptor, while break leaves the loop and
// hands over the last record. That also happens after an error, so the sink still gets what was
// built up to that point.
WriteStatus run_write(const Program& p, LineSink& sink, std::initializer_list<OutItem> items) {
    RecBuf rec;
    OutCursor cur(items.begin(), items.end());
    GroupStack groups;
    bool plus = false;
    bool open_end = false;
    WriteStatus status = WriteStatus::ok;
    const Node* nodes = p.nodes.data();
    int pc = 0;
    for (;;) {
        const Node& n = nodes[pc];
        if (groups.step(n, pc)) continue;
        switch (n.op) {
        case Op::end:
            if (!cur.more()) break;
            if (!p.revert_has_data) {  // nothing could ever take the item
                status = WriteStatus::error;
                break;
            }
            // Items are left, so this record is finished and the format starts again at revert on
            // a new one: (2I3) with four items gives two records. The sign mode is not reset and
            // carries over.
            sink.put_record(rec.view(), true);
            rec.clear();
            pc = p.revert;
            groups.reset();
            continue;
        case Op::lit: {
            char* f = rec.field(n.len);
            std::memcpy(f, p.text.data() + n.off, n.len);
            ++pc;
            continue;
        }
        case Op::skip:
            rec.skip(static_cast<std::size_t>(n.w));
            ++pc;
            continue;
        case Op::tab:
            rec.tab(static_cast<std::size_t>(n.w - 1));
            ++pc;
            continue;
        case Op::tab_left:
            rec.back(static_cast<std::size_t>(n.w));
            ++pc;
            continue;
        case Op::slash:
            // The first round ends the record in progress and the others give empty ones. 3/ after
            // some text yields that record and two empty records, and whatever follows goes into a
            // fourth.
            for (int r = 0; r < n.rep; ++r) {
                sink.put_record(rec.view(), true);
                rec.clear();
            }
            ++pc;
            continue;
        case Op::colon:
            // Stops before the literals that follow. (3(I2,:,',')) with the items 1 and 2 writes "
            // 1, 2"; without the colon the second comma would be written too, because the run
            // would not stop until the third I2.
            if (!cur.more()) break;
            ++pc;
            continue;
        case Op::dollar:
            // Just noted here. Records ended by a slash or by reversion are still closed; the flag
            // takes effect at the last put_record.
            open_end = true;
            ++pc;
            continue;
        case Op::sign_plus:
            plus = true;
            ++pc;
            continue;
        case Op::sign_none:
            plus = false;
            ++pc;
            continue;
        // Blank handling matters for reading alone; it is passed over here so that one format can
        // serve both directions.
        case Op::blank_null:
        case Op::blank_zero:
            ++pc;
            continue;
        default: {
            int r = 0;
            for (; r < n.rep; ++r) {
                // Running out of items in the middle of a repeat is a regular end: 5I4 with three
                // items writes three fields and returns ok.
                if (!cur.more()) break;
                if (!put_field(n, cur, rec, plus)) {
                    status = WriteStatus::error;
                    break;
                }
                cur.advance();
            }
            // The breaks above left just the for loop. An r below rep means that no item was left
            // or that one was refused, and this break ends the run.
            if (r < n.rep) break;
            ++pc;
            continue;
        }
        }
        break;
    }
    // Reached on each way out of the loop, so a write hands over at least one record, an empty one
    // if nothing was put into it.
    sink.put_record(rec.view(), !open_end);
    return status;
}

// ---------------------------------------------------------------- input

// The characters of a field; beyond the record's end the field reads as
// blanks, which the decoders treat as absent.
inline std::string_view field_at(std::string_view rec, std::size_t pos, std::size_t w) {
    // substr throws for a position beyond the end, hence the test; a width that reaches past the
    // end is simply cut short.
    if (pos >= rec.size()) return {};
    return rec.substr(pos, w);
}

// A text field of width w into t: wider than t keeps its rightmost
// characters, narrower is padded with blanks.
void get_text(std::string_view rec, std::size_t pos, std::size_t w, Text& t) {
    const std::size_t len = static_cast<std::size_t>(t.len());
    std::string& s = t.raw();
    std::size_t from = pos;
    std::size_t take = w;
    // A wider field loses its leading characters: width 10 into a text of length 4 takes the last
    // four, from pos + 6. A narrower one, width 3 into length 5, gives three characters and two
    // blanks.
    if (w >= len) {
        from = pos + (w - len);
        take = len;
    }
    // Overwrites the len characters in place, so the length of t does not change. Positions past
    // the end of the record read as blanks.
    for (std::size_t k = 0; k < len; ++k) {
        const std::size_t at = from + k;
        s[k] = (k < take && at < rec.size()) ? rec[at] : ' ';
    }
}

// bad: on failure, the offset in the field of the character that does not
// fit it (0 when the field as a whole does not).
bool get_field(const Node& n, InCursor& c, std::string_view rec, std::size_t& pos, bool bz,
               std::size_t& bad) {
    bad = 0;
    // A and G on a text item work alike, and this comes first because an A may have w 0, which
    // then stands for the length of the target.
    if (n.op == Op::a || (n.op == Op::g && c.text_target() != nullptr)) {
        Text* t = c.text_target();
        if (t == nullptr) return false;
        const std::size_t w = n.w > 0 ? static_cast<std::size_t>(n.w) : static_cast<std::size_t>(t->len());
        get_text(rec, pos, w, *t);
        pos += w;
        return true;
    }
    const std::size_t w = static_cast<std::size_t>(n.w);
    const std::string_view f = field_at(rec, pos, w);
    // pos moves on before the field is decoded, so the caller has to note the start itself to name
    // a column.
    pos += w;
    if (n.op == Op::i || (n.op == Op::g && c.int_target() != nullptr)) {
        int* t = c.int_target();
        return t != nullptr && get_int(f, bz, *t, bad);
    }
    // F, E, D and G read a real in the same way; the letter makes no difference here. bad stays 0,
    // so a failure is reported at the first column of the field. An integer item under F, E or D
    // matches neither line and fails.
    if (float* t = c.float_target()) return get_real(f, n.d, bz, *t);
    if (double* t = c.double_target()) return get_real(f, n.d, bz, *t);
    return false;
}

ReadStatus run_read(const Program& p, LineSource& src, std::initializer_list<InItem> items,
                    int* failed_column) {
    // A record is taken before the format is looked at, so even a read without items uses one up.
    // Items filled before a failure keep their new values. failed_column may be null and is set
    // when a field fails, but not when a record cannot be had or the format contains a quoted
    // text.
    std::string_view rec;
    ReadStatus st = src.next_record(rec);
    if (st != ReadStatus::ok) return st;
    InCursor cur(items.begin(), items.end());
    std::size_t pos = 0;
    bool bz = false;
    GroupStack groups;
    const Node* nodes = p.nodes.data();
    int pc = 0;
    for (;;) {
        const Node& n = nodes[pc];
        if (groups.step(n, pc)) continue;
        switch (n.op) {
        case Op::end:
            if (!cur.more()) return ReadStatus::ok;
            if (!p.revert_has_data) return ReadStatus::error;
            // Reversion drops the rest of the current record. The blank mode in bz carries over
            // into the next pass.
            st = src.next_record(rec);
            if (st != ReadStatus::ok) return st;
            pos = 0;
            pc = p.revert;
            groups.reset();
            continue;
        case Op::lit:
            return ReadStatus::error;  // quoted text cannot be read
        case Op::skip:
            pos += static_cast<std::size_t>(n.w);
            ++pc;
            continue;
        case Op::tab:
            pos = static_cast<std::size_t>(n.w - 1);
            ++pc;
            continue;
        case Op::tab_left:
            pos = pos >= static_cast<std::size_t>(n.w) ? pos - static_cast<std::size_t>(n.w) : 0;
            ++pc;
            continue;
        case Op::slash:
            // Each round gives up what is left of the current record, so two slashes in a row pass
            // over one whole record.
            for (int r = 0; r < n.rep; ++r) {
                st = src.next_record(rec);
                if (st != ReadStatus::ok) return st;
                pos = 0;
            }
            ++pc;
            continue;
        case Op::colon:
            if (!cur.more()) return ReadStatus::ok;
            ++pc;
            continue;
        case Op::blank_null:
            bz = false;
            ++pc;
            continue;
        case Op::blank_zero:
            bz = true;
            ++pc;
            continue;
        case Op::dollar:
        case Op::sign_plus:
        case Op::sign_none:
            ++pc;
            continue;
        default:
            for (int r = 0; r < n.rep; ++r) {
                // Having no item left is a success, even in the middle of a repeat or with
                // descriptors still to come.
                if (!cur.more()) return ReadStatus::ok;
                const std::size_t start = pos;
                std::size_t bad = 0;
                if (!get_field(n, cur, rec, pos, bz, bad)) {
                    // Counted from 1: for a field that starts at offset 5 and whose third
                    // character does not fit, bad is 2 and the column is 8.
                    if (failed_column != nullptr) *failed_column = static_cast<int>(start + bad + 1);
                    return ReadStatus::error;
                }
                cur.advance();
            }
            ++pc;
            continue;
        }
    }
}

// ------------------------------------------------------ free-form input

// Values separated by blanks, commas (with blanks around them) or the end
// of a record; ",," and a leading comma are null values (the item is left
// as it was); "/" ends the read; r*v repeats v r times, r* gives r nulls.
class ListReader {
public:
    explicit ListReader(LineSource& src) : src_(src) {}

    enum class Tok { value, null, slash, eof, error };

    // Takes the first record on its own so that run_read_list can pass its status on unchanged.
    // Within next, a status other than ok or end_of_file becomes Tok::error.
    ReadStatus start() {
        const ReadStatus st = src_.next_record(rec_);
        pos_ = 0;
        return st;
    }

    // The next value for an item.
    Tok next(std::string_view& value, bool& quoted) {
        // Repeats are served before the record is looked at again, so neither rec_ nor unquoted_
        // changes while repeat_value_ points into one of them.
        if (repeat_left_ > 0) {
            --repeat_left_;
            value = repeat_value_;
            quoted = repeat_quoted_;
            return repeat_null_ ? Tok::null : Tok::value;
        }
        for (;;) {
            while (pos_ < rec_.size() && (rec_[pos_] == ' ' || rec_[pos_] == '\t')) ++pos_;
            // A list may go on over several records. The end of a record separates values but is
            // not a null value, so blank records are passed over. comma_closes_ is kept, and a
            // comma at the start of the next record still belongs to the value before it.
            if (pos_ >= rec_.size()) {
                const ReadStatus st = src_.next_record(rec_);
                pos_ = 0;
                if (st == ReadStatus::end_of_file) return Tok::eof;
                if (st != ReadStatus::ok) return Tok::error;
                continue;
            }
            const char c = rec_[pos_];
            if (c == ',') {
                ++pos_;
                // In 1,,3 the first comma closes the 1, the second finds the flag cleared and
                // gives a null, and then 3 follows. In ,5 the flag is false from the start, so the
                // comma itself gives a null.
                if (comma_closes_) {  // the separator after the last value
                    comma_closes_ = false;
                    continue;
                }
                return Tok::null;
            }
            if (c == '/') return Tok::slash;
            break;
        }
        // Set for r* as well, so that the comma behind it is taken as its separator and not as one
        // more null: 2*,7 gives null, null, 7.
        comma_closes_ = true;
        quoted = false;
        // r*: a repeat count.
        std::size_t k = pos_;
        while (k < rec_.size() && rec_[k] >= '0' && rec_[k] <= '9') ++k;
        // Digits are a repeat count just when an asterisk follows directly. Otherwise pos_ has not
        // moved, and the digits are scanned again as part of a value, as in 12 or 3.5.
        if (k > pos_ && k < rec_.size() && rec_[k] == '*') {
            int r = 0;
            if (!get_list_int(rec_.substr(pos_, k - pos_), r) || r <= 0) return Tok::error;
            pos_ = k + 1;
            const bool at_sep = pos_ >= rec_.size() || rec_[pos_] == ' ' || rec_[pos_] == ',' ||
                                rec_[pos_] == '/' || rec_[pos_] == '\t';
            if (at_sep) {
                repeat_null_ = true;
                repeat_value_ = {};
            } else {
                repeat_null_ = false;
                repeat_value_ = scan_token(repeat_quoted_);
            }
            // One of the r values is returned now: 3*7 leaves two for the calls that follow.
            repeat_left_ = r - 1;
            value = repeat_value_;
            quoted = repeat_quoted_;
            return repeat_null_ ? Tok::null : Tok::value;
        }
        value = scan_token(quoted);
        return Tok::value;
    }

private:
    std::string_view scan_token(bool& quoted) {
        // pos_ has to be on a character of the record; the loop in next and the at_sep test see to
        // that for the two calls.
        quoted = false;
        const char c = rec_[pos_];
        if (c == '\'' || c == '"') {
            // A quoted text: a doubled quote stands for one.
            quoted = true;
            // The text is rebuilt here because, with doubled quotes reduced to one, it may no
            // longer be a piece of the record. The returned view therefore holds until the next
            // quoted token is scanned.
            unquoted_.clear();
            ++pos_;
            while (pos_ < rec_.size()) {
                if (rec_[pos_] == c) {
                    if (pos_ + 1 < rec_.size() && rec_[pos_ + 1] == c) {
                        unquoted_ += c;
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                unquoted_ += rec_[pos_++];
            }
            return unquoted_;
        }
        const std::size_t b = pos_;
        // A slash ends a plain token too, so a text with blanks, commas or slashes has to be
        // quoted: an unquoted a/b gives a, and the slash then ends the read.
        while (pos_ < rec_.size() && rec_[pos_] != ' ' && rec_[pos_] != ',' && rec_[pos_] != '/' &&
               rec_[pos_] != '\t')
            ++pos_;
        return rec_.substr(b, pos_ - b);
    }

    LineSource& src_;
    std::string_view rec_;
    std::size_t pos_ = 0;
    bool comma_closes_ = false;
    int repeat_left_ = 0;
    bool repeat_null_ = false;
    bool repeat_quoted_ = false;
    std::string_view repeat_value_;
    std::string unquoted_;
};

// Running out of records before all items are served gives end_of_file, while a slash is a success
// that leaves the remaining items unchanged. Values stored before a failure stay, and values
// beyond the last item are ignored.
ReadStatus run_read_list(LineSource& src, std::initializer_list<InItem> items) {
    ListReader lr(src);
    const ReadStatus st = lr.start();
    if (st != ReadStatus::ok) return st;
    InCursor cur(items.begin(), items.end());
    while (cur.more()) {
        std::string_view v;
        bool quoted = false;
        switch (lr.next(v, quoted)) {
        case ListReader::Tok::slash: return ReadStatus::ok;
        case ListReader::Tok::eof: return ReadStatus::end_of_file;
        case ListReader::Tok::error: return ReadStatus::error;
        // Nothing is stored, but the advance below still moves past the item.
        case ListReader::Tok::null: break;
        case ListReader::Tok::value:
            // Text comes first because it takes quoted and plain tokens alike. For a number, a
            // quoted token is an error, even '5'.
            if (Text* t = cur.text_target()) {
                t->assign(v);
            } else if (quoted) {
                return ReadStatus::error;
            } else if (int* i = cur.int_target()) {
                if (!get_list_int(v, *i)) return ReadStatus::error;
            } else if (float* f = cur.float_target()) {
                if (!get_list_real(v, *f)) return ReadStatus::error;
            } else if (double* d = cur.double_target()) {
                if (!get_list_real(v, *d)) return ReadStatus::error;
            }
            break;
        }
        cur.advance();
    }
    return ReadStatus::ok;
}

// ----------------------------------------------------- free-form output

void run_write_list(LineSink& sink, std::initializer_list<OutItem> items) {
    RecBuf rec;
    *rec.field(1) = ' ';
    // The last character written, which decides whether a number needs a blank before it; texts
    // are joined without a separator. The items n= and 5 give " n= 5", and 1 and 2 give " 1 2".
    // Starting with a blank keeps the first number from getting a second one.
    char last = ' ';
    OutCursor cur(items.begin(), items.end());
    while (cur.more()) {
        if (cur.is_text()) {
            const std::string_view s = cur.text_value();
            // An empty text has no last character, so last has to stay as it was.
            if (!s.empty()) {
                std::memcpy(rec.field(s.size()), s.data(), s.size());
                last = s.back();
            }
        } else {
            // list_text returns the number of characters it wrote, which has to be from 1 to 40:
            // num[n - 1] is read below.
            char num[40];
            int n = 0;
            if (cur.is_int()) n = list_text(num, static_cast<long long>(cur.int_value()));
            else if (cur.is_float()) n = list_text(num, static_cast<float>(cur.real_value()));
            else n = list_text(num, cur.real_value());
            if (last != ' ') *rec.field(1) = ' ';
            std::memcpy(rec.field(static_cast<std::size_t>(n)), num, static_cast<std::size_t>(n));
            last = num[n - 1];
        }
        cur.advance();
    }
    sink.put_record(rec.view(), true);
}

// -------------------------------------------------------- text records

// A text variable as the one record of a read.
class OneRecord : public LineSource {
public:
    // Holds a view, so the characters must stay in place while records are being read.
    explicit OneRecord(std::string_view s) : s_(s) {}
    ReadStatus next_record(std::string_view& line) override {
        if (used_) return ReadStatus::end_of_file;
        used_ = true;
        line = s_;
        return ReadStatus::ok;
    }

private:
    std::string_view s_;
    bool used_ = false;
};

// Collects the records of a write into a text.
class StringSink : public LineSink {
public:
    explicit StringSink(std::string& out, bool one_record) : out_(out), one_(one_record) {}
    // The flag for an open end is ignored, so $ has no effect on texts. The line break goes before
    // each record but the first, which leaves none after the last.
    void put_record(std::string_view text, bool) override {
        if (n_ > 0) {
            if (one_) {
                // The first record stays in out and later ones are dropped; write_text turns
                // extra() into an error.
                extra_ = true;
                return;
            }
            out_ += '\n';
        }
        out_.append(text);
        ++n_;
    }
    bool extra() const { return extra_; }

private:
    std::string& out_;
    bool one_;
    int n_ = 0;
    bool extra_ = false;
};

}  // namespace
}  // namespace detail

// ---------------------------------------------------------------- API

std::optional<Format> Format::try_parse(std::string_view text, std::string* error) {
    auto prog = std::make_shared<detail::Program>();
    // The parser works on the program's own copy, so text need not live beyond this call. On
    // failure the half-built program goes away with prog.
    prog->source.assign(text);
    detail::Parser parser(prog->source, *prog);
    if (!parser.run()) {
        if (error) *error = parser.error();
        return std::nullopt;
    }
    Format f;
    f.prog_ = std::move(prog);
    return f;
}

// A format that does not parse throws std::logic_error with the parser's message. Use try_parse
// where a bad text should be handled without an exception.
Format Format::parse(std::string_view text) {
    std::string err;
    auto f = try_parse(text, &err);
    if (!f) throw std::logic_error(err);
    return *std::move(f);
}

// The view points into the program, so it must not be kept longer than the program lives. It is
// empty for a Format without one.
std::string_view Format::source() const { return prog_ ? std::string_view(prog_->source) : std::string_view(); }
bool Format::ends_open() const { return prog_ && prog_->ends_open; }

WriteStatus write(LineSink& sink, const Format& fmt, std::initializer_list<OutItem> items) {
    if (!fmt.valid()) return WriteStatus::error;
    return detail::run_write(fmt.program(), sink, items);
}

ReadStatus read(LineSource& src, const Format& fmt, std::initializer_list<InItem> items) {
    if (!fmt.valid()) return ReadStatus::error;
    return detail::run_read(fmt.program(), src, items, nullptr);
}

ReadStatus read_list(LineSource& src, std::initializer_list<InItem> items) {
    if (items.size() == 0) {  // no items: the record is passed over
        std::string_view rec;
        return src.next_record(rec);
    }
    return detail::run_read_list(src, items);
}

WriteStatus write_text(Text& dest, const Format& fmt, std::initializer_list<OutItem> items) {
    if (!fmt.valid()) return WriteStatus::error;
    // Built apart from dest, which is assigned after the run, so an item may refer to dest itself.
    std::string out;
    detail::StringSink sink(out, true);
    WriteStatus st = detail::run_write(fmt.program(), sink, items);
    // A second record or a text longer than dest is an error, yet dest is still assigned the first
    // record. A Format that is not valid leaves dest untouched.
    if (sink.extra() || static_cast<int>(out.size()) > dest.len()) st = WriteStatus::error;
    dest.assign(out);
    return st;
}

WriteStatus write_string(std::string& dest, const Format& fmt, std::initializer_list<OutItem> items) {
    if (!fmt.valid()) return WriteStatus::error;
    // dest is emptied before the items are read, so none of them may refer to it. After an error
    // it holds the output up to the refused item.
    dest.clear();
    detail::StringSink sink(dest, false);
    return detail::run_write(fmt.program(), sink, items);
}

WriteStatus write_list(LineSink& sink, std::initializer_list<OutItem> items) {
    // There is no descriptor that an item could fail to match, so this has no error of its own to
    // report.
    detail::run_write_list(sink, items);
    return WriteStatus::ok;
}

WriteStatus write_list_text(Text& dest, std::initializer_list<OutItem> items) {
    std::string out;
    detail::StringSink sink(out, true);
    detail::run_write_list(sink, items);
    // run_write_list hands over exactly one record, so the length is the one thing to check. The
    // leading blank counts: a text of 5 characters needs a dest of 6.
    const bool fits = static_cast<int>(out.size()) <= dest.len();
    dest.assign(out);
    return fits ? WriteStatus::ok : WriteStatus::error;
}

ReadStatus read_text(std::string_view src, const Format& fmt, std::initializer_list<InItem> items,
                     int* failed_column) {
    if (!fmt.valid()) return ReadStatus::error;
    // src is the one record there is, so a format that asks for another, through a slash or
    // reversion, ends with end_of_file.
    detail::OneRecord one(src);
    return detail::run_read(fmt.program(), one, items, failed_column);
}

ReadStatus read_list_text(std::string_view src, std::initializer_list<InItem> items) {
    // Too few values in src give end_of_file, unless a slash ends the list first.
    detail::OneRecord one(src);
    return read_list(one, items);
}

}  // namespace console
