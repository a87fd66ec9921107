// Calls one interface slot the way a 32-bit Windows host does and records what the slot did
// to the stack: a stdcall slot gets the object as its first stack argument, a member-call
// slot gets it in ECX; both must remove exactly their stack arguments. An exported function
// (the C convention) gets no object and leaves its arguments to the caller. The thunk keeps its
// own frame, so a slot that removes too much or too little cannot take the test down with it.
//
//   struct SlotCall {             offset
//     void* slot;                  0
//     void* object;                4
//     uint32_t convention;         8   0: object on the stack, 1: in ECX, 2: no object
//     uint32_t argCount;          12   32-bit words of arguments besides the object
//     const uint32_t* args;       16
//     uint32_t eax, edx;          20, 24  the result
//     int32_t removed;            28   bytes the slot took off the stack
//     uint32_t calleeSaved;       32   1 when EBX, ESI, EDI and EBP came back unchanged
//     uint32_t before;            36   scratch: ESP at the call
//   };
//   extern "C" void CallSlot(SlotCall*);   (C convention)
        .intel_syntax noprefix
        .text
        .globl _CallSlot
_CallSlot:
        push ebp
        mov ebp, esp
        push ebx
        push esi
        push edi
        mov eax, [ebp + 8]
        mov ecx, [eax + 12]
        mov edx, [eax + 16]
        test ecx, ecx
        jz 2f
1:      push dword ptr [edx + ecx * 4 - 4]
        dec ecx
        jnz 1b
2:      cmp dword ptr [eax + 8], 1
        je 3f
        ja 4f
        push dword ptr [eax + 4]
        jmp 4f
3:      mov ecx, [eax + 4]
4:      mov [eax + 36], esp
        mov edx, [eax]
        // Marks in the registers the slot must keep.
        mov ebx, 0x5B5B5B5B
        mov esi, 0x51515151
        mov edi, 0x5D5D5D5D
        call edx
        mov ecx, [ebp + 8]
        mov [ecx + 20], eax
        mov [ecx + 24], edx
        mov eax, esp
        sub eax, [ecx + 36]
        mov [ecx + 28], eax
        xor eax, eax
        cmp ebx, 0x5B5B5B5B
        jne 5f
        cmp esi, 0x51515151
        jne 5f
        cmp edi, 0x5D5D5D5D
        jne 5f
        inc eax
5:      mov [ecx + 32], eax
        lea esp, [ebp - 12]
        pop edi
        pop esi
        pop ebx
        pop ebp
        ret
