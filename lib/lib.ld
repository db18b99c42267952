/* lib.dll in four sections. The PE headers with four section entries take
   1,024 bytes of the file and each section at least 512, so within 4,096
   bytes the code may fill 1,536. ld fills the export and base relocation
   directories from the output sections named .edata and .reloc, whole, so
   those two stay apart; everything else joins the code or the imports. */
SECTIONS
{
  /* Code and read-only data: read and execute. */
  .text __image_base__ + __section_alignment__ :
  {
    *(.text)
    *(SORT(.text$*))
    *(.rdata)
    *(SORT(.rdata$*))
  }

  /* The export directory alone: an export whose address lies inside the
     directory's range is read by the loader as a forwarder. Read only. */
  .edata BLOCK(__section_alignment__) :
  {
    *(.edata)
  }

  /* The import tables, then the module's own data: the loader writes the
     address table, so the section is writable anyway. Without symbols of
     these names ld would span the import directory over the whole section,
     data included; they hold addresses relative to the image base, as it
     writes them into the directories. */
  .idata BLOCK(__section_alignment__) :
  {
    ".idata$2" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    /* The descriptor that ends the import list. */
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    ".idata$4" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$4))
    ".idata$5" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$5))
    ".idata$6" = ABSOLUTE(.) - __image_base__;
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))
    *(.data)
    *(SORT(.data$*))
    *(.bss)
    *(SORT(.bss$*))
    *(COMMON)
  }

  /* Base relocations, made by ld: read only. */
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }

  /* Linker directives of the objects, read by ld itself. */
  /DISCARD/ :
  {
    *(.drectve)
  }
}
