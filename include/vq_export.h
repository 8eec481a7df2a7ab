/* Marks the functions a shared library of the system exports. The libraries
 * are built with hidden visibility; a function declared with VQ_EXPORT in a
 * public header is visible, and the version script names exactly those. */
#ifndef VQ_EXPORT_H
#define VQ_EXPORT_H

#if defined(VQ_BUILDING_LIBRARY)
#define VQ_EXPORT __attribute__((visibility("default")))
#else
#define VQ_EXPORT
#endif

#endif /* VQ_EXPORT_H */
