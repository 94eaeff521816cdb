// jemalloc's settings for a program linked with it, read when it starts
// (MALLOC_CONF in the environment still overrides them). Pages freed and
// not used again for a second go back to the system, on jemalloc's own
// threads: each session thread allocates from an arena of its own, so a
// large folder index one session let go would otherwise stay resident
// beside the next session's for the default ten seconds. Four arenas, not
// four per processor: the services wait on disks and clients, the thread
// caches take most allocations without a lock, and what the allocator
// keeps to manage its arenas (never given back) grows with their number
// and with the most sessions ever open at once. Small thread caches: a
// thread fills its cache of a size a slab's worth at a time by default,
// so a thousand session threads each held a few pages of every size they
// used (most of a session's memory), the allocator kept a record of each
// such slab for good, and what a session kept past its end pinned them.
// Slabs of small blocks take four pages at least (a page or two for most
// sizes by default): the allocator keeps a record of 128 bytes for every
// slab and every free run it ever had at once, never given back, so a load
// on a 100,000-message folder (millions of small blocks) left 230,000 of
// them, 30 MB, after everything was freed; with four-page slabs, 74,000.
extern "C" {
__attribute__((used, visibility("default"))) const char* malloc_conf =
    "background_thread:true,dirty_decay_ms:1000,narenas:4,"
    "tcache_nslots_small_min:2,tcache_nslots_small_max:16,tcache_nslots_large:4,"
    "slab_sizes:1-4096:4";
}
