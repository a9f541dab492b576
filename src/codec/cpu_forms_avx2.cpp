// The slots with an AVX2 form. Built with AVX2 enabled; the forms run only
// where the processor and the operating system support it (cpu_dispatch.cpp).
#include "codec/cpu_dispatch.h"
#include "codec/dering.h"
#include "codec/gmc.h"
#include "codec/idct.h"
#include "codec/postprocess.h"
#include "codec/qpel.h"

bool fill_avx2_functions(function_table* table)
{
#if defined(__AVX2__)
    table->postprocess = postprocess_avx2;
    table->deblock_horiz_default_filter = deblock_horiz_default_filter_avx2;
    table->recon_comp_mblock_affine = recon_comp_mblock_affine_avx2;
    table->recon_comp_block_affine = recon_comp_block_affine_avx2;
    table->dering = dering_avx2;
    table->dering_prepare_mb = dering_prepare_mb_avx2;
    table->qpel_predict = qpel_predict_avx2;
    table->idct_intra = idct_intra_avx2;
    table->idct_inter = idct_inter_avx2;
    table->idct_inter_311 = idct_inter_avx2_311;
    return true;
#else
    (void)table;
    return false;
#endif
}
