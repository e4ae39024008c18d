/*
 * Takes a loaded set through its reports, the processing menu and the option questions, keeping
 * the results in the DialogueState.
 */
#include "driver/dialogue.h"

#include "console/stop.h"
#include "driver/option_dialogue.h"
#include "driver/processing_menu.h"

namespace driver {

void processing_dialogue(series::SeriesSet& set, const console::Text& fname, DialogueState& st) {
    if (set.NS < 1) console::stop("The data file holds no series: there is nothing to process.");
    for (int j = 1; j <= set.NS; ++j) st.origin(j) = j;

    st.span = span_report(set.iyrs, set.NS);
    index_mode(st.opt);
    segment_statistics("ORIGINAL DATA SET", set.iyrs, set.NS, st.seglen.span(),
                       st.segstat.span());

    ProcessingData data{set, fname, st.xsave, st.wvec.span(), st.seglen.span(),
                        st.origin.span(), st.span, st.segstat.span()};
    series_processing(data);

    // Built only after series_processing, which may drop or shorten series: NS, the lengths and
    // the median segstat(3) must be those of the set as it now stands.
    const OptionContext ctx{fname, {set.NS, st.origin.span(), set.iyrs.col(3)}, set.pith.span(),
                            set.usepith, st.segstat(3)};
    option_dialogue(st.opt, ctx);
}

}  // namespace driver
